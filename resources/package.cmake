# The Debian package of what `cmake --install` puts under /usr (scripts/package makes it with
# `cpack -G DEB`). Its Depends are what dpkg-shlibdeps finds the program linked against, and the
# packages it loads at run time without a link: the GStreamer plugins for every song type it
# plays (mp3, wav, wma through libav, snd, mid through the sound font), the sound servers'
# outputs, Qt's window-system plugins (X's comes with Qt's own library, Wayland's apart) and the
# face the windows are laid out for.
# TARN_PACKAGE_MAINTAINER and TARN_PACKAGE_RELEASE are set beside the package's changelog,
# which names them too.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarn-player)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TARN_PACKAGE_RELEASE})
set(CPACK_PACKAGE_CONTACT ${TARN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TARN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/src)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-ugly, gstreamer1.0-plugins-bad, gstreamer1.0-libav, timgm6mb-soundfont, gstreamer1.0-alsa, gstreamer1.0-pulseaudio | gstreamer1.0-pipewire, qt6-qpa-plugins, qt6-wayland, fonts-liberation")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "music player for playlists of mp3, FLAC, Ogg, Opus, AAC and other files")
# The first line of the package's description is the summary; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tarn Audio Player plays the songs of a playlist one after the other, in
order or shuffled, and takes up where it left off at the next start. It
keeps a ban list of songs never to play, checks lists for duplicate songs
and for their lengths, and answers the desktop's media keys.")
include(CPack)
