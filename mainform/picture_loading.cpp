/*
 * Fills the caller's holder from a resource or a file.
 */
#include "mainform/picture_loading.h"

#include "win/text.h"

void LoadDefaultPicture(win::Picture& holder)
{
    holder.LoadJpegResource(L"VELANTO");
}

void LoadPictureFile(const std::wstring& path, win::Picture& holder)
{
    // "a.jpg" matches once upper-cased; "a.jpeg" goes to LoadFromFile.
    if (win::UpperCase(win::ExtractFileExt(path)) == L".JPG")
        holder.LoadJpegFile(path);
    else
        holder.LoadFromFile(path);
}
