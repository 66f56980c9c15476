#pragma once
// The password mode (/a): the system's dialog for changing the screen-saver
// password.

namespace app {

void ChangePassword();

}  // namespace app
