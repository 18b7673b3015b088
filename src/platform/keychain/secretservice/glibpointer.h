#pragma once

// GLib's headers name a struct member "signals", which Qt defines as a keyword.
#undef signals
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <memory>

namespace morvane::secretservice {

template <auto Free>
struct GLibDeleter {
    template <typename T>
    void operator()(T *pointer) const { Free(pointer); }
};

// Owns what GLib handed over, and frees it with `Free`.
template <typename T, auto Free = g_object_unref>
using GLibPointer = std::unique_ptr<T, GLibDeleter<Free>>;

using Attributes = GLibPointer<GHashTable, g_hash_table_unref>;
using Strings = GLibPointer<gchar *, g_strfreev>;
using Value = GLibPointer<SecretValue, secret_value_unref>;
using Variant = GLibPointer<GVariant, g_variant_unref>;

} // namespace morvane::secretservice
