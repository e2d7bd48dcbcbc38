#include "platform/GstElementChoice.h"

#include <gst/gst.h>

namespace {

// An element that fails at random, and the one that plays the same files in its stead.
struct Replacement
{
    const char *unreliable;
    const char *instead;
};

constexpr Replacement Replacements[] = {
    { "aiffparse", "avdemux_aiff" },
};

} // namespace

void chooseReliableElements()
{
    static const bool done = [] {
        GstRegistry *registry = gst_registry_get();
        for (const Replacement &r : Replacements) {
            GstPluginFeature *instead = gst_registry_lookup_feature(registry, r.instead);
            if (!instead)
                continue; // without the other one, the racy one is still better than none
            const bool usable = gst_plugin_feature_get_rank(instead) >= GST_RANK_MARGINAL;
            gst_object_unref(instead);
            if (!usable)
                continue;
            if (GstPluginFeature *unreliable = gst_registry_lookup_feature(registry, r.unreliable)) {
                gst_plugin_feature_set_rank(unreliable, GST_RANK_NONE);
                gst_object_unref(unreliable);
            }
        }
        return true;
    }();
    (void)done;
}
