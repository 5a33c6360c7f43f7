/*
 * Checks how AddonListModel turns a map from add-on number to active flag into rows. Until
 * setAddons is called the model is disabled and holds one placeholder; afterwards the first row is
 * the entry without an add-on, followed by the active ones in ascending number. The test of the
 * component versions stands apart and needs no model object.
 */
#include "app/addonlistmodel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Vaxon;

namespace {

QStringList texts(const AddonListModel& model)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.data(model.index(row), Qt::DisplayRole).toString();
    return values;
}

} // namespace

TEST(AddonListModel, BeforeTheFirstLoginOneRowIsUpdating)
{
    AddonListModel model;
    EXPECT_EQ(texts(model), QStringList{ "Updating..." });
    // Row 0 is the placeholder and row 1 does not exist. Both answer -1, so neither can be
    // mistaken for number 0, which means no add-on.
    EXPECT_EQ(model.userData(0), -1);
    EXPECT_EQ(model.userData(1), -1);
    EXPECT_FALSE(model.modelEnabled());
    EXPECT_EQ(model.roleNames().value(Qt::DisplayRole), "textDescription");
    EXPECT_FALSE(model.data(model.index(0), Qt::UserRole).isValid());
}

TEST(AddonListModel, OnlyActiveAddonsBesideNoAddon)
{
    const struct {
        QMap<int, bool> addons;
        QStringList rows;
        // Expected row of number 1. While that add-on is inactive the lookup falls back to 0, the
        // row without an add-on; in the last case it gives 1.
        int publicIpv4Index;
    } cases[] = {
        { { { 0, false }, { 1, false }, { 2, false } }, { "No add-on" }, 0 },
        { { { 0, false }, { 1, false }, { 2, true } }, { "No add-on", "Multihop" }, 0 },
        { { { 0, false }, { 1, true }, { 2, true } }, { "No add-on", "Public IPv4", "Multihop" }, 1 },
    };
    for (const auto& c : cases) {
        AddonListModel model;
        QSignalSpy updated(&model, &AddonListModel::modelUpdated);
        model.setAddons(c.addons);
        EXPECT_EQ(texts(model), c.rows);
        EXPECT_EQ(model.indexFromUserData(1), c.publicIpv4Index);
        EXPECT_EQ(model.userData(0), 0);
        EXPECT_EQ(updated.count(), 1);
        EXPECT_TRUE(model.modelEnabled());
    }
}

TEST(AddonListModel, TheSameMapTwiceChangesNothing)
{
    AddonListModel model;
    const QMap<int, bool> addons { { 0, false }, { 1, true }, { 2, false } };
    model.setAddons(addons);
    // The spies are attached after the first load, so they count the signals of the second call
    // alone.
    QSignalSpy updated(&model, &AddonListModel::modelUpdated);
    QSignalSpy removed(&model, &AddonListModel::rowsRemoved);
    model.setAddons(addons);
    EXPECT_EQ(updated.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(texts(model), (QStringList{ "No add-on", "Public IPv4" }));
}

TEST(AddonListModel, ComponentVersionsNameTheRealComponents)
{
    const QStringList parts = AddonListModel::componentVersions().split(", ");
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0], QStringLiteral("Qt " QT_VERSION_STR));
    EXPECT_TRUE(parts[1].startsWith("OpenSSL ")) << parts[1].toStdString();
    EXPECT_TRUE(parts[2].startsWith("OpenVPN 2.")) << parts[2].toStdString();
}
