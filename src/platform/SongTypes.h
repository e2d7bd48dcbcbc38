#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>

// The kinds of file the program takes as songs, known by the extension of their names, letter
// case ignored: the five it has always taken (mp3, wav, wma, snd, mid), then the formats music
// is kept in today. Every place that asks whether a file is a song asks here.
namespace SongTypes {

// The extensions, lower case and without the dot, the five first.
const QStringList &extensions();
// The extensions as a message names them: "mp3, wav, wma, ...".
QString listText();

// Whether a file name (or a path) ends with a dot and one of the extensions.
bool isSong(QStringView name);
// The same on the bytes of a name as the file system gives them, so that a walk over a whole
// drive decodes only the names of songs.
bool isSongName(const char *name, std::size_t length);

// The characters at the end of a name (or a path) that make its extension, with the dot: the
// whole extension for a song type other than the five; four for the five (the dot and three
// letters) and for any other name, whatever its end is.
qsizetype extensionLength(QStringView name);
// A song's name as the list shows it: the file name less its extension as extensionLength()
// counts it. A name no longer than its extension is kept whole (nothing would be left).
QStringView withoutExtension(QStringView fileName);

// Folder, a separator only if the folder does not already end with one, the file name.
QString songPath(const QString &folder, const QString &fileName);

// The desktop's MIME types of the song types, each once, in the order of the extensions.
QStringList mimeTypes();

} // namespace SongTypes
