#pragma once

namespace morvane::secretservice {

// How this program's items look in the Secret Service: the attributes that name an item, and the
// schema name that libsecret keeps beside them and matches on.
inline constexpr char schemaName[] = "app.morvane.GenericPassword";
inline constexpr char schemaAttribute[] = "xdg:schema";
inline constexpr char serviceAttribute[] = "service";
inline constexpr char accountAttribute[] = "account";

// The object path the service answers for "none": no prompt needed, no object made, no alias set.
inline constexpr char noObject[] = "/";

} // namespace morvane::secretservice
