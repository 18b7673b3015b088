#include "platform/vpn/trafficblockhelper.h"

#include "platform/machine/executabledirectory.h"

#include <QDir>

#include <QFileInfo>
#include <QStandardPaths>

namespace morvane {

namespace {

// The helper's own exit statuses, and pkexec's when polkit says no.
constexpr int helperRefusedRequest = 64;
constexpr int pkexecNotAuthorised = 126;
constexpr int pkexecCannotRun = 127;

} // namespace

TrafficBlockHelper::TrafficBlockHelper(QStringList command)
    : m_command(std::move(command))
{
}

TrafficBlockHelper::~TrafficBlockHelper()
{
    if (!m_run)
        return;
    m_run->disconnect(this);
    // A change under way is let finish, so the block is never left half changed; this happens
    // only as the program ends.
    m_run->waitForFinished(5000);
}

QStringList TrafficBlockHelper::installedCommand()
{
    // pkexec finds polkit's action for the helper by the path it is given: the absolute one the
    // action names, which a clean path from the executable's folder is once installed.
    const QString folder = executableDirectory();
    const QString helper = QDir::cleanPath(folder + u'/' + QStringLiteral(MORVANE_PRIVATE_LIBEXECDIR_FROM_BINDIR)
                                           + QStringLiteral("/morvane-traffic-block"));
    return {QStringLiteral("/usr/bin/pkexec"), folder.isEmpty() ? QString() : helper};
}

bool TrafficBlockHelper::isInstalled() const
{
    for (const QString &file : m_command.mid(0, 2))
        if (!QFileInfo(file).isExecutable())
            return false;
    return !m_command.isEmpty();
}

void TrafficBlockHelper::send(const trafficblock::BlockRequest &request, Done done)
{
    m_pending.push_back({request, std::move(done)});
    if (m_pending.size() == 1)
        runNext();
}

void TrafficBlockHelper::runNext()
{
    m_run = std::make_unique<QProcess>();
    m_run->setProgram(m_command.value(0));
    m_run->setArguments(m_command.mid(1));
    m_run->setProcessChannelMode(QProcess::SeparateChannels);
    connect(m_run.get(), &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        const QByteArray said = m_run->readAllStandardError();
        finish(status == QProcess::NormalExit ? failureOf(exitCode, said)
                                              : QStringLiteral("the traffic-block helper ended abnormally"));
    });
    connect(m_run.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(QStringLiteral("the traffic-block helper could not be started: ") + m_run->errorString());
    });
    const std::string text = m_pending.front().request.text();
    QProcess *run = m_run.get();
    run->start();
    // A program that could not start has already been answered for.
    if (m_run.get() != run)
        return;
    run->write(text.data(), qint64(text.size()));
    run->closeWriteChannel();
}

void TrafficBlockHelper::finish(std::optional<QString> failure)
{
    // Deleted at a later turn: this runs inside one of its signals.
    m_run.release()->deleteLater();
    const Done done = std::move(m_pending.front().done);
    m_pending.pop_front();
    if (!m_pending.empty())
        runNext();
    if (done)
        done(failure);
}

std::optional<QString> TrafficBlockHelper::failureOf(int exitCode, const QByteArray &said)
{
    const QString detail = QString::fromUtf8(said).trimmed();
    switch (exitCode) {
    case 0:
        return std::nullopt;
    case helperRefusedRequest:
        return QStringLiteral("the traffic-block helper refused the request");
    case pkexecNotAuthorised:
    case pkexecCannotRun:
        return QStringLiteral("the system did not allow the traffic block to change") +
               (detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QLatin1Char(')'));
    default:
        return QStringLiteral("the traffic block could not be changed") +
               (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
    }
}

} // namespace morvane
