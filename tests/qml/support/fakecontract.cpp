/*
 * Compares the meta-object of a QML fake with that of the C++ class it replaces, and returns one
 * message for each difference found. A first pass takes the fake's own properties and a second its
 * own signals and functions, each of which needs a counterpart in the real class. A third goes the
 * other way and looks for real properties and notify signals the fake lacks. Types are compared by
 * name through kindOf and compatible, so C++ types that look alike to QML are treated as equal. An
 * empty list means the contract holds.
 */
#include "fakecontract.h"

#include <QByteArray>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QObject>
#include <QSet>

namespace Vaxon {
namespace Testing {

namespace {

// Groups of C++ types that a page handles alike. Other stands for no group: two types that are
// both Other may have nothing in common.
enum class Kind { Bool, Integer, Real, String, DateTime, Url, Variant, List, Other };

Kind kindOf(const QByteArray &type)
{
    static const QSet<QByteArray> integers = {
        "int", "uint", "unsigned", "unsigned int", "short", "ushort", "long", "ulong", "qint32",
        "quint32", "qint64", "quint64", "qlonglong", "qulonglong", "int32_t", "uint32_t", "int64_t",
        "uint64_t"};
    if (type == "bool")
        return Kind::Bool;
    if (integers.contains(type))
        return Kind::Integer;
    if (type == "double" || type == "float" || type == "qreal")
        return Kind::Real;
    if (type == "QString")
        return Kind::String;
    if (type == "QDateTime" || type == "QDate")
        return Kind::DateTime;
    if (type == "QUrl")
        return Kind::Url;
    if (type == "QVariant" || type == "QJSValue")
        return Kind::Variant;
    if (type == "QStringList" || type == "QVariantList" || type.startsWith("QList<") || type.startsWith("QVector<"))
        return Kind::List;
    return Kind::Other;
}

// Whether a value the real class hands over fits what the fake declares, as QML sees it.
bool compatible(const QByteArray &fakeType, const QByteArray &realType)
{
    const Kind fake = kindOf(fakeType);
    const Kind real = kindOf(realType);
    if (fake == Kind::Variant)
        return true;
    // QML numbers can be doubles, so a real fake property also holds integers. The reverse fails:
    // a fake "int" against a real "double" is Integer against Real, and the type names differ too.
    if (fake == Kind::Real)
        return real == Kind::Real || real == Kind::Integer;
    // Lists match whatever their elements are, so "QStringList" fits "QVariantList". Other is left
    // out so that unrelated types must have the same name to pass.
    if (fake != Kind::Other && fake == real)
        return true;
    return fakeType == realType;
}

QString describe(const QMetaMethod &method)
{
    return QString::fromLatin1(method.methodSignature());
}

// Returns every overload, inherited ones included. The callers filter by method type, access and
// parameters.
QList<QMetaMethod> methodsNamed(const QMetaObject &meta, const QByteArray &name)
{
    QList<QMetaMethod> found;
    for (int i = 0; i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.name() == name)
            found.append(method);
    }
    return found;
}

// Recognises the signal QML generates for a property, which has no parameters: "flagChanged" is
// cut to "flag" and looked up. It is skipped because the real flagChanged(bool) has one parameter
// and would be reported as a mismatch.
bool isOwnChangeSignal(const QMetaObject &fake, const QMetaMethod &method)
{
    if (method.methodType() != QMetaMethod::Signal || method.parameterCount() != 0)
        return false;
    const QByteArray name = method.name();
    if (!name.endsWith("Changed"))
        return false;
    const int property = fake.indexOfProperty(name.left(name.size() - int(qstrlen("Changed"))).constData());
    // The lookup gives -1 for an unknown name and a lower index for an inherited property. Both
    // fall below the offset, so only the fake's own properties count.
    return property >= fake.propertyOffset();
}

} // namespace

QStringList checkFakeContract(const QMetaObject &fake, const QMetaObject &real, const QStringList &notFaked)
{
    QStringList problems;
    const QString realName = QString::fromLatin1(real.className());

    // Starting at the offset leaves out what the fake inherits, such as objectName.
    for (int i = fake.propertyOffset(); i < fake.propertyCount(); ++i) {
        const QMetaProperty property = fake.property(i);
        const int index = real.indexOfProperty(property.name());
        if (index < 0) {
            problems << QStringLiteral("property %1: not in %2").arg(property.name(), realName);
            continue;
        }
        const QMetaProperty counterpart = real.property(index);
        if (!compatible(property.typeName(), counterpart.typeName())) {
            problems << QStringLiteral("property %1: the fake's type %2 does not hold %3's %4")
                            .arg(property.name(), property.typeName(), realName, counterpart.typeName());
        }
    }

    for (int i = fake.methodOffset(); i < fake.methodCount(); ++i) {
        const QMetaMethod method = fake.method(i);
        if (isOwnChangeSignal(fake, method))
            continue;
        const QList<QMetaMethod> candidates = methodsNamed(real, method.name());
        if (method.methodType() == QMetaMethod::Signal) {
            bool matched = false;
            for (const QMetaMethod &candidate : candidates) {
                if (candidate.methodType() != QMetaMethod::Signal
                    || candidate.parameterCount() != method.parameterCount())
                    continue;
                // All parameters must fit within one overload; fits from different overloads are
                // not combined.
                bool fits = true;
                for (int p = 0; p < method.parameterCount(); ++p)
                    fits = fits && compatible(method.parameterTypes().at(p), candidate.parameterTypes().at(p));
                matched = matched || fits;
            }
            if (!matched)
                problems << QStringLiteral("signal %1: no signal of %2 matches it").arg(describe(method), realName);
            continue;
        }
        // Functions are matched by name and parameter count alone, because untyped QML parameters
        // are all QVariant and say nothing about the expected types.
        bool matched = false;
        for (const QMetaMethod &candidate : candidates) {
            matched = matched
                      || (candidate.access() == QMetaMethod::Public
                          && candidate.parameterCount() == method.parameterCount());
        }
        if (!matched) {
            problems << QStringLiteral("function %1: %2 has no public slot, invokable or signal with %3 parameters by that name")
                            .arg(describe(method), realName)
                            .arg(method.parameterCount());
        }
    }

    // Only QObject's own properties are passed over, so those the real class inherits from other
    // bases must be faked as well.
    for (int i = QObject::staticMetaObject.propertyCount(); i < real.propertyCount(); ++i) {
        const QMetaProperty property = real.property(i);
        const QString name = QString::fromLatin1(property.name());
        if (notFaked.contains(name))
            continue;
        if (fake.indexOfProperty(property.name()) < 0) {
            problems << QStringLiteral("property %1 of %2: not faked").arg(name, realName);
            continue;
        }
        if (property.hasNotifySignal()) {
            const QByteArray notify = property.notifySignal().name();
            bool offered = false;
            // The name is enough here. If the fake declares the signal itself, its parameters were
            // compared in the pass above; a generated change signal counts as offered too.
            for (const QMetaMethod &method : methodsNamed(fake, notify))
                offered = offered || method.methodType() == QMetaMethod::Signal;
            if (!offered) {
                problems << QStringLiteral("property %1: the fake does not offer %2's notify signal %3")
                                .arg(name, realName, QString::fromLatin1(notify));
            }
        }
    }
    return problems;
}

} // namespace Testing
} // namespace Vaxon
