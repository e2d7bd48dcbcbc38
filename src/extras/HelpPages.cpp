/*
 * Builds the text of the help window's pages from tables of rows. Each page function passes its
 * rows to join, which turns them into one string with tabs between the columns and CR LF after
 * each row. page picks the function by index and builds the text anew on each call, keeping
 * nothing between calls.
 */
#include "extras/HelpPages.h"

#include <initializer_list>

namespace HelpPages {

namespace {
// A line explaining an entry: the entry, its tabs, "-", a tab and the explanation. A line
// with no explanation is a heading, an empty line or plain text, and tabs go before it.
struct Line
{
    // The row's own text, including the leading dashes that show its depth in the menu; join does
    // not add those.
    const char *entry;
    // Longer entries need fewer tabs to reach the same column. With stops every eight characters
    // of equal width, "-New" (4 characters) and four tabs reach column 32, as do "-Deselect all"
    // (13) with three and "-Remove selected songs" (22) with two.
    int tabs = 0;
    // Null, not emptiness, marks a row without an explanation: an empty string here would still
    // get its tabs and dash.
    const char *explanation = nullptr;
};

// Joins the rows in the order given. The row { "-New", 4, "Create a new list" } becomes "-New",
// four tabs, "-", a tab, "Create a new list" and CR LF, while { "" } becomes a bare CR LF, which
// is a blank line.
QString join(std::initializer_list<Line> lines)
{
    QString text;
    for (const Line &l : lines) {
        if (l.explanation) {
            text += QString::fromUtf8(l.entry) + QString(l.tabs, QLatin1Char('\t')) + QLatin1String("-\t")
                + QString::fromUtf8(l.explanation);
        } else {
            // Here the tabs indent the text instead of separating columns; with the default of 0
            // it starts at the left edge.
            text += QString(l.tabs, QLatin1Char('\t')) + QString::fromUtf8(l.entry);
        }
        // Added after the last row as well, so a page ends with a line break and its last line in
        // the viewer is empty.
        text += QLatin1String("\r\n");
    }
    return text;
}

// Headings such as { "List" } give the entry alone, which leaves tabs at 0 and the explanation
// null. To add a row, pick its tab count by the entry's length so that its explanation lines up
// with its neighbours.
QString menusOne()
{
    return join({
        { "List" },
        { "-New", 4, "Create a new list" },
        { "-Load", 4, "Load a list" },
        { "-Save", 4, "Save the list (or save as)" },
        { "-Clear", 4, "Clear the list" },
        { "-Search", 4, "Search the list" },
        { "-Select All", 4, "Select all songs in the list" },
        { "-Deselect all", 3, "Deselect all songs in the list" },
        { "-Remove selected songs", 2, "Remove the selected songs from the list" },
        { "" },
        { "Directory" },
        { "-Add selected files", 3, "Add selected files to the list" },
        { "-Add all files in directory", 2, "Add all files in directory to the list" },
        { "-Add selected files to ban list", 2, "Add selected files in directory to ban list" },
        { "-Select all files", 3, "Select all files in directory" },
        { "-Deselect all files", 3, "Deselect all files in the directory" },
        { "-Search computer for media", 2, "Search hard drives for playable media" },
        { "" },
        { "Songs" },
        { "-Next", 4, "Go to the next song" },
        { "-Previous", 4, "Go to the previous song" },
        { "-Sort alphabetically", 3, "Alphabetise the songs in the list" },
        { "-Randomise", 3, "Randomise the order of the songs in the list" },
        { "-Check for duplicates", 2, "Check for songs of the same name in the list" },
        { "-Check length", 3, "Check the length of each song, if it is less tahn 10 seconds, remove it" },
        { "-Create Copy File", 3, "Create a file to copy all MP3s in the list to a specific directory" },
    });
}

// Two leading dashes mark the choices inside a submenu, here those of "-Default Play State".
// RollUp, Unroll and Exit have no dash but do have explanations, since they are menu bar items
// without a list below them.
QString menusTwo()
{
    return join({
        { "Play Mode" },
        { "-Repeat All", 3, "Play through the list repeatedly" },
        { "-Repeat One", 3, "Repeat the same song over and over" },
        { "-Once Through", 3, "Play through each song once then stop st the end of the list" },
        { "-Random Play", 3, "Play through the songs in a random order" },
        { "-Introduction", 3, "Play only the first 10 seconds of the song then move onto the next" },
        { "" },
        { "RollUp", 4, "Main window is made smaller" },
        { "Unroll", 4, "Main window is at its biggest size" },
        { "" },
        { "Help" },
        { "-About", 4, "About box" },
        { "-Help", 4, "This help screen" },
        { "-Check For Update", 3, "Check my internet site for an update" },
        { "-Automatically Check For Update", 1, "Automatilly check for update at program startup" },
        { "" },
        { "Misc" },
        { "-Default Play State", 3, "Set the state the player will automatically be in at startup" },
        { "--Play From Current Position", 2, "Play the song from the same position it was stopped in" },
        { "--Play From Start", 3, "Play the song from the start" },
        { "--Stop", 4, "Stop the song" },
        { "-Ban List Controls", 3, "To control the ban list" },
        { "-Light Show", 3, "Funkify!" },
        { "" },
        { "Exit", 4, "End the program" },
    });
}

// The last two rows are one sentence split by hand, because the help window does not wrap lines.
// They have tabs but no explanation, so join indents them by two and four tabs.
QString other()
{
    return join({
        { "*****System tray*****" },
        { "" },
        { "Popup Menu (Right Click) :-" },
        { "-Restore", 4, "Bring the program window back" },
        { "-Open List", 3, "Open a differnet play list" },
        { "-Play", 4, "Play the current song" },
        { "-Pause", 4, "Pause the current song" },
        { "-Stop", 4, "Stop the current song" },
        { "-Next Song", 3, "Goto the next song" },
        { "-Previous Song", 3, "Goto the previous song" },
        { "-Exit", 4, "Exit the program" },
        { "" },
        { "Double Left Click", 3, "Restore can also be achieved by double click)" },
        { "" },
        { "*****Command Line Arguments*****" },
        { "" },
        { "tarn-player -Min", 3, "Start the program minimised to the system tray" },
        { "" },
        { "*****Form buttons*****" },
        { "" },
        { "Minimise", 4, "The program window will be minimised to the taskbar" },
        { "Maximise", 4, "The program window will be maxamised" },
        { "Cross", 4, "The program window will be minimised to the system tray" },
        { "" },
        { "(To exit the program use the 'Exit' button on the menu bar or", 2 },
        { "the 'Exit' button in the popup system tray menu)", 4 },
    });
}
} // namespace

// Valid indices run from 0 to Count - 1; any other gives a null string rather than an error. A new
// page needs a case here and a larger Count, and also a caption, a button and a text box in
// Helper, which uses its own fixed 3.
QString page(int index)
{
    switch (index) {
    case 0:
        return menusOne();
    case 1:
        return menusTwo();
    case 2:
        return other();
    default:
        return QString();
    }
}

} // namespace HelpPages
