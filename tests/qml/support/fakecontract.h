#pragma once

#include <QMetaObject>
#include <QStringList>

namespace Vaxon {
namespace Testing {

// Holds a QML fake to the native class it stands in for, so a page test that passes against
// the fake cannot lean on a member the real object lacks, or miss one it has:
// - every property, explicit signal and function the fake's own file declares exists in the
//   real class (a property or signal of a compatible type, a public slot or invokable or signal
//   with the same number of parameters);
// - every property of the real class exists on the fake, with the real notify signal, unless
//   its name is in notFaked.
// Members a fake inherits (FakeObject's test machinery) are not compared. Returns one line per
// mismatch; empty when the fake keeps the contract.
QStringList checkFakeContract(const QMetaObject &fake, const QMetaObject &real,
                              const QStringList &notFaked = QStringList());

} // namespace Testing
} // namespace Vaxon
