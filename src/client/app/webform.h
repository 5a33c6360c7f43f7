#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace Vaxon {

// The fields of one web API form, in the order the service expects them.
using FormFields = QList<QPair<QString, QString>>;

// The form as "key=value" pairs joined by "&". Every value is percent-encoded in full (UTF-8;
// only A-Z, a-z, 0-9, "-", ".", "_" and "~" stay as they are), so whatever a value holds ("+",
// "&", "=", "%41", a space, "€") the service decodes exactly the value given. Keys are written
// as they are: they are our own texts, already in the service's form ("data%5Bipv6_enabled%5D"
// for data[ipv6_enabled]).
QByteArray encodeForm(const FormFields& fields);

// A value percent-encoded in full, as above.
QString preEncode(const QString& value);

} // namespace Vaxon
