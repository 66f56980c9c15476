#pragma once
// Loading pictures into a holder: the built-in picture, or a file whose
// extension chooses the decoder.

#include "win/picture.h"

#include <string>

// The built-in picture held in the program's resources.
void LoadDefaultPicture(win::Picture& holder);

// ".JPG" in any case goes to the JPEG decoder; every other extension to the
// holder's reader by extension. Raises the reader's error when the file
// cannot be loaded.
void LoadPictureFile(const std::wstring& path, win::Picture& holder);
