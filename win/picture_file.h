#pragma once
// Pictures from the file system and from the program's resources: the one
// way the program loads a picture into a holder.

#include "base/stop.h"
#include "base/worker.h"
#include "imaging/picture.h"

#include <string>

namespace win {

// Chooses the reader by the file's extension (PictureFormatOf), then reads
// the file and its headers. Raises "Unbekannte Bilddateierweiterung (...)"
// before touching the file, the reader's error for damaged headers, and
// "Datei <path> kann nicht geöffnet werden" for a file that cannot be read.
// The file is read in pieces of at most 1 MB (base::ReadWholeFile);
// `keepGoing` is asked before each call that may wait on storage (finding,
// opening and sizing the file, each piece), and when it says no, the
// loading raises Stopped.
void LoadPictureFile(const std::wstring& path, imaging::Picture& holder, const base::KeepGoing& keepGoing = {});

// What cancels, from another thread, a call of the calling thread that
// storage holds (CancelSynchronousIo: a look-up, an open or a read): the
// call then fails, and the loading raises the open failure. Nothing where
// the thread cannot be opened for it. A thread that is not waiting is not
// touched, nor is a call it begins later.
base::CancelWait CancelReadsOfThisThread();

// A JPEG held in the program's resources (type RCDATA), by name; raises
// "Ressource <name> wurde nicht gefunden".
void LoadPictureResource(const wchar_t* name, imaging::Picture& holder);

}  // namespace win
