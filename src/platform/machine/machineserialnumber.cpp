#include "platform/machine/machineserialnumber.h"

#include <QFile>

namespace morvane {

namespace {
std::function<std::optional<QString>()> &provider()
{
    static std::function<std::optional<QString>()> current;
    return current;
}

std::optional<QString> readSerialFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Device-tree properties end in a NUL; DMI values end in a line break.
    QByteArray bytes = file.read(256);
    while (!bytes.isEmpty() && (bytes.endsWith('\0') || bytes.endsWith('\n')))
        bytes.chop(1);
    return QString::fromUtf8(bytes);
}

// Firmware of many PCs fills the serial field with the vendor's template text; such a text is
// shared by countless machines and would give them all one identifier.
bool isPlaceholder(const QString &serial)
{
    static const QStringList placeholders{
        QStringLiteral("to be filled by o.e.m."), QStringLiteral("default string"), QStringLiteral("system serial number"),
        QStringLiteral("not specified"), QStringLiteral("not applicable"), QStringLiteral("none"), QStringLiteral("oem"),
        QStringLiteral("0"), QStringLiteral("0123456789"), QStringLiteral("chassis serial number")};
    return placeholders.contains(serial.trimmed().toLower());
}

std::optional<QString> firmwareSerialNumber()
{
    // The DMI serial is readable by root only on most systems; the device tree where there is one.
    for (const char *path : {"/sys/class/dmi/id/product_serial", "/sys/firmware/devicetree/base/serial-number"})
        if (auto serial = readSerialFile(QString::fromLatin1(path)); serial && !serial->trimmed().isEmpty() && !isPlaceholder(*serial))
            return serial;
    return std::nullopt;
}
} // namespace

std::optional<QString> machineSerialNumber()
{
    return provider() ? provider()() : firmwareSerialNumber();
}

void setMachineSerialNumberProvider(std::function<std::optional<QString>()> newProvider)
{
    provider() = std::move(newProvider);
}

} // namespace morvane
