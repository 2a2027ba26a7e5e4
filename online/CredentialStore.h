#pragma once

// The account password of a logged-in user. It is kept in the desktop's
// secret store (the freedesktop Secret Service) where one answers on the
// session bus, and only where none does in a file that only the user can
// read. Logging out forgets it in both places.

#include <string>

namespace orv {

// Keeps Secret for User: in the secret store when it takes it (any file copy
// is then removed), else in File with mode 0600. False when neither worked
// yet: the file's save then waits with the program's other unwritten saves,
// tried again and named at the close (SavePrivateText).
bool StoreAccountSecret(const std::string& user, const std::string& file,
                        const std::string& secret);

// The kept secret of User: from the secret store, else the one that waits to
// be written to File, else from File; empty when none is kept.
std::string LoadAccountSecret(const std::string& user, const std::string& file);

// Forgets User's secret in the secret store, and in File and its waiting
// save, deleting File.
void ForgetAccountSecret(const std::string& user, const std::string& file);

// True while a session bus is known to this process, so that the secret
// store may be asked.
bool SecretStoreReachable();

}  // namespace orv
