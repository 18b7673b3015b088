#pragma once

#include <QMetaType>

namespace morvane {

// The outcome of the most recent login or sign-up attempt.
enum class Status {
    none, // no attempt has finished yet
    logInTrue,
    logInFalse,
    signUpTrue,
    signUpFalse,
};

} // namespace morvane

Q_DECLARE_METATYPE(morvane::Status)
