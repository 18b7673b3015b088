#pragma once

#include <type_traits>
#include <utility>

namespace morvane {

// Writes one published field of an observable object: the field's own signal carries the new
// value, then the object's `changed()` follows. Every write is announced, also when the value
// stays the same.
template <typename Object, typename Value, typename Signal>
void publish(Object *object, Value &field, std::type_identity_t<Value> value, Signal announce)
{
    field = std::move(value);
    emit(object->*announce)(field);
    emit object->changed();
}

} // namespace morvane
