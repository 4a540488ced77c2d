#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace mqdz::files::testing {

// The user a child of root becomes, so that file permissions bind it as they bind users.
inline constexpr uid_t kUnprivilegedId = 65534;

// Runs body in a forked child and answers the text it returned, or a text starting with
// "<child" when the child did not finish normally. With asUnprivileged a child running as
// root first drops to kUnprivilegedId (user and group); other users stay who they are.
std::string runInChild(const std::function<std::string()>& body, bool asUnprivileged);

// Gives path and everything below it to kUnprivilegedId when running as root, so that the
// unprivileged child can work there; does nothing for other users.
void handToUnprivileged(const std::string& path);

}  // namespace mqdz::files::testing
