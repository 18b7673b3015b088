#include "screens/sheets/settingbinding.h"

#include <QCheckBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace morvane;

namespace {

TEST(SettingBinding, ACheckableControlShowsTheSettingAndWritesTheUsersChangesBack)
{
    const Setting<bool> setting(QStringLiteral("KillSwitch"), true);
    QCheckBox control;
    bindCheckable(&control, setting);
    EXPECT_TRUE(control.isChecked()) << "the default shows";
    EXPECT_FALSE(UserDefaults::standard().contains(setting.key())) << "showing it writes nothing";

    control.click();
    EXPECT_FALSE(setting.get());

    Setting<bool>(QStringLiteral("KillSwitch"), true).set(true);
    EXPECT_TRUE(control.isChecked()) << "a write made elsewhere shows at once";

    control.setFocus();
    QTest::keyClick(&control, Qt::Key_Space);
    EXPECT_FALSE(setting.get());
}

} // namespace
