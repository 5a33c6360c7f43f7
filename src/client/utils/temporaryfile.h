#pragma once

#include <QFile>
#include <QString>

#include <memory>

class QIODevice;

namespace Vaxon {

// A file in the tunnel config folder, where the GUI leaves configurations and passwords for the
// tunnel programs the service starts. Each gets a fresh unique name and, unless told otherwise,
// disappears with its object. Files are created new (never an existing name) and only their
// owner can read them; their names are recorded until they are removed.
class TemporaryFile : public QFile {
    Q_OBJECT
public:
    // A closed file without a name; makes sure the tunnel config folder exists.
    TemporaryFile();
    ~TemporaryFile() override;

    // Names and creates a new file and opens it for reading and writing in text mode.
    bool open();
    void setAutoRemove(bool autoRemove) { m_autoRemove = autoRemove; }

    // A new opened file holding a copy of the whole of `device`, positioned at its start;
    // nothing when the copy could not be made.
    static std::unique_ptr<TemporaryFile> fromDevice(QIODevice* device);
    // `path` when no file has it, else "<base> (<n>)<.complete suffix>" for the first free n.
    static QString uniqueFileName(const QString& path);
    // Deletes the files of the tunnel config folder that have a dot in their name: those the
    // folder lists, and those this user made (recorded by name, as a user cannot list it).
    static void removeAll();
    // The tunnel config folder; empty when it cannot be an absolute path.
    static QString configDir();

private:
    const QString m_prefix = QStringLiteral("VAXO");
    bool m_autoRemove = true;
    bool m_created = false;
};

namespace Utils {
// A temporary copy of the file at `fileName` (a resource path such as ":/cfg/wg.conf");
// nothing when it cannot be read or copied.
std::unique_ptr<TemporaryFile> createTemporaryFile(const char* fileName);
} // namespace Utils

} // namespace Vaxon
