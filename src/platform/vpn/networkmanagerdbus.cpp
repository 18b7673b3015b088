#include "platform/vpn/networkmanagerdbus.h"

#include <QDBusMetaType>

namespace morvane::NetworkManagerDBus {

void registerTypes()
{
    qDBusRegisterMetaType<StringDictionary>();
    qDBusRegisterMetaType<ConnectionSettings>();
    qDBusRegisterMetaType<QList<QVariantMap>>();
}

Error serviceError(VPNErrorCode code, const QString &what, const QDBusMessage &reply)
{
    if (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"))
        return vpnError(VPNErrorCode::ServiceUnavailable, notRunning);
    return vpnError(code, what + QStringLiteral(": ") + reply.errorMessage());
}

} // namespace morvane::NetworkManagerDBus
