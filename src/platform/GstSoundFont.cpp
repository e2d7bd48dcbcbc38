/*
 * Probes fixed paths for a sound font; the first one that exists is set on a playbin's fluiddec
 * and also decides whether MIDI counts as playable.
 */
#include "platform/GstSoundFont.h"

#include <QFileInfo>

#include <gst/gst.h>

namespace {

const char *soundFont()
{
    static const char *const candidates[] = { "/usr/share/sounds/sf2/TimGM6mb.sf2",
        "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2" };
    for (const char *c : candidates) {
        if (QFileInfo::exists(QString::fromLatin1(c)))
            return c;
    }
    return nullptr;
}

void onElementSetup(GstElement *, GstElement *element, gpointer)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    // The factory is borrowed from the element, so it is not released here, unlike the one
    // midiPlayable looks up.
    if (!factory || g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "fluiddec") != 0)
        return;
    if (const char *font = soundFont())
        g_object_set(element, "soundfont", font, nullptr);
}

} // namespace

void giveMidiSoundFont(GstElement *playbin)
{
    g_signal_connect(playbin, "element-setup", G_CALLBACK(&onElementSetup), nullptr);
}

bool midiPlayable()
{
    // Worked out on the first call and kept: a font installed later counts only after a restart.
    static const bool playable = [] {
        GstElementFactory *factory = gst_element_factory_find("fluiddec");
        if (!factory)
            return false;
        gst_object_unref(factory);
        return soundFont() != nullptr;
    }();
    return playable;
}
