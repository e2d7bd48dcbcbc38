#pragma once

#include <QString>

struct AppState;
class Dialogs;
class PlaylistModel;

// The Songs menu's copy files, written on request (its other items call their operations directly).
class SongsMenu
{
public:
    SongsMenu(AppState &state, Dialogs &dialogs, PlaylistModel &model);

    // "&Create Copy File": asks the questions, then writes CopyIt.bat and CopyIt.sh to the
    // program's home folder, replacing earlier ones.
    void createCopyFile();

    static const char *const ContinueQuestion;
    static const char *const FolderPrompt;
    static const char *const NumbersQuestion;
    QString batchPath() const;
    QString scriptPath() const;

private:
    bool writeFile(const QString &path, const QByteArray &bytes, bool executable);

    AppState &m_state;
    Dialogs &m_dialogs;
    PlaylistModel &m_model;
};
