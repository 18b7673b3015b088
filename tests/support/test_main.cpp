#include "testenvironment.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every test process gets a home of its own, so tests that ctest runs in parallel never
// share settings files, keychains or saved VPN profiles.
QTemporaryDir &privateHome()
{
    static QTemporaryDir home(QStringLiteral(MORVANE_TEST_TMP "/home-XXXXXX"));
    return home;
}

void pointEnvironmentAtPrivateHome()
{
    QDir().mkpath(QStringLiteral(MORVANE_TEST_TMP));
    const QString home = privateHome().path();
    const QString runtime = home + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
    if (qEnvironmentVariableIsEmpty("MORVANE_TEST_KEEP_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
}

class ResetBeforeEachTest : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo &) override { morvane::test::resetTestEnvironment(); }
};

} // namespace

int main(int argc, char **argv)
{
    // Test discovery runs this binary outside ctest's environment, so the platform is chosen here.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    pointEnvironmentAtPrivateHome();
    QStandardPaths::setTestModeEnabled(true);

    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Morvane"));
    QApplication::setApplicationName(QStringLiteral("Morvane"));

    morvane::test::installTestEnvironment();
    testing::UnitTest::GetInstance()->listeners().Append(new ResetBeforeEachTest);
    return RUN_ALL_TESTS();
}
