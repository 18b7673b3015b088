#pragma once

#include <QObject>

#include <functional>

namespace morvane {

// Subscribes `receiver` to one published field of `object`: `handler` gets the field's current
// value (read with `getter`) at once, then every value that `signal` carries, for as long as both
// objects live.
template <typename Object, typename Signal, typename Getter, typename Handler>
QMetaObject::Connection subscribe(Object *object, Signal signal, Getter getter, const QObject *receiver,
                                  Handler handler)
{
    handler(std::invoke(getter, object));
    return QObject::connect(object, signal, receiver, std::move(handler));
}

} // namespace morvane
