#pragma once
// The settings dialog's preview requests: which preview is prepared on a
// worker (preview_preparation.h), which is taken over and which let go, as
// the user moves through the list. Through a base::HandOver, whose seams the
// dialog gives; its reply checks the preview as it is then and draws it.
//
// The picture chosen is the one whose preview is prepared. Choosing the
// picture already being prepared takes that work over. Choosing another
// or none (the list without a selection) lets the one in flight go while
// its read still waits (a read that the system may not cancel, as Wine
// cancels none): it ends right after that read, unless its picture is
// chosen again before, which takes it over. One whose read is done is
// stopped. So however often the user clicks, at most one read of a file
// waits. Only closing the dialog stops them all: nothing can choose them
// again then.
//
// A preview prepared for another size, DPI or colour than the preview has
// when it arrives (the dialog moved to another monitor, the colours
// changed) is drawn again from the picture already read: the file is not
// read again.
//
// Plain code without the window system: tested natively, also under
// ThreadSanitizer.

#include "base/hand_over.h"
#include "show/preview_preparation.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace show {

struct PreviewSeams {
    base::HandOverSeams handOver;
    PreviewLoader load;               // called on the worker
    base::WaitCanceller cancelReads;  // called on the worker as it begins
    // The order for `file` as the preview is now: its size, DPI and colour.
    std::function<PreviewOrder(const std::wstring& file)> orderFor;
    // The preview of `file`, ready to be drawn.
    std::function<void(const std::wstring& file, const PreparedPreview& preview)> show;
};

class PreviewRequests {
public:
    explicit PreviewRequests(PreviewSeams seams);

    // Has the preview of `file` prepared and shown, as said above. Raises
    // when no worker can be started.
    void Request(const std::wstring& file);
    // No picture is chosen: the preparation in flight makes way, as for
    // another picture (see above).
    void LetGo();
    // Stops every preparation, those let go too: the dialog closes.
    void StopAll();

    bool Busy() const { return handOver_.Busy(); }
    // The file whose preview is in flight; empty for none.
    std::wstring File() const { return Busy() ? inFlight_.file : std::wstring(); }

    // The hand-over's word and its check, on the dialog's thread. A picture
    // that failed raises its error here, for the error box.
    void Arrived(base::HandOverNumber number) { handOver_.Arrived(number); }
    void Check() { handOver_.Check(); }

private:
    // A preparation and whether its read is over.
    struct Preparation {
        std::wstring file;
        base::HandOverNumber number = 0;
        std::shared_ptr<std::atomic<bool>> read;
    };

    void Start(const std::wstring& file, PreviewWork work, std::shared_ptr<std::atomic<bool>> read);
    void Prepared(const std::wstring& file, PreparedPreview preview);

    PreviewSeams seams_;
    base::HandOver<PreparedPreview> handOver_;
    Preparation inFlight_;
    std::map<std::wstring, Preparation> letGo_;  // by file: at most one each
};

}  // namespace show
