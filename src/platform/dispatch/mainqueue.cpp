#include "platform/dispatch/mainqueue.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace morvane {

void mainQueueAsync(std::function<void()> block)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(block), Qt::QueuedConnection);
}

} // namespace morvane
