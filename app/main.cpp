// The program entry: reads the switch, runs one mode and ends the process
// with exit code 0, or 1 after an error that escaped the mode.

#include "app/dispatch.h"
#include "app/switch.h"
#include "base/halt.h"
#include "base/worker.h"
#include "win/application.h"
#include "win/params.h"

#include <windows.h>

#include <chrono>
#include <exception>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    int exitCode = 0;
    try {
        win::Application::Get();  // the application window exists from the start
        app::RunMode(app::ParseSwitch(win::CommandLineArguments()));
    } catch (const base::HaltSignal& halt) {
        exitCode = halt.exitCode;
    } catch (const std::exception& error) {
        app::ShowLastResortError(error);
        exitCode = 1;
    } catch (...) {
        app::ShowLastResortError(std::bad_exception());
        exitCode = 1;
    }
    if (win::Application* app = win::Application::Instance()) app->DestroyForms();
    // A picture preparation (of the saver or of the settings dialog's
    // preview) that was stopped and still waits on slow storage (a network
    // drive, a placeholder of a cloud folder) must not hold the process:
    // after a moment's grace it ends without the worker, which writes
    // nothing but its own memory, so nothing is lost.
    if (!base::WaitForWorkers(std::chrono::milliseconds(50)))
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
    return exitCode;
}
