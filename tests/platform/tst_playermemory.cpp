#include "platform/GstMediaPlayer.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include <QSignalSpy>

#include <gst/gst.h>

// What the player keeps alive from song to song, counted by GStreamer's leak tracer (a program of
// its own: the tracer watches every object of the process).
class TestPlayerMemory : public QObject
{
    Q_OBJECT

private:
    QString m_dir;

    // How many file sources GStreamer still holds, counted by its leak tracer.
    static int liveFileSources()
    {
        int count = -1;
        GList *tracers = gst_tracing_get_active_tracers();
        for (GList *t = tracers; t; t = t->next) {
            if (g_strcmp0(G_OBJECT_TYPE_NAME(t->data), "GstLeaksTracer") != 0)
                continue;
            GstStructure *info = nullptr;
            g_signal_emit_by_name(t->data, "get-live-objects", &info);
            // Kept: the tracer hands its list over without the references it names, and freeing it
            // would take one from each element still in use.
            if (info)
                count = int(gst_value_list_get_size(gst_structure_get_value(info, "live-objects-list")));
        }
        g_list_free_full(tracers, gst_object_unref);
        return count;
    }

private slots:
    void initTestCase()
    {
        // Before anything starts GStreamer: count the file sources it keeps alive.
        QVERIFY(!gst_is_initialized());
        qputenv("GST_TRACERS", "leaks(filters=GstFileSrc)");
        m_dir = MediaFixtures::folder();
        QVERIFY(!m_dir.isEmpty());
    }

    // Every change of song once left the previous file's elements behind, held by its messages.
    void earlierFilesAreReleased()
    {
        const QString files[2]
            = { MediaFixtures::tone(m_dir, "wav", 0.5), MediaFixtures::tone(m_dir, "wav", 0.6) };
        {
            GstMediaPlayer player;
            QSignalSpy ended(&player, &MediaPlayer::endOfStream);
            for (int i = 0; i < 20; ++i) {
                player.setFileName(files[i % 2]);
                if (i % 4 == 0)
                    QVERIFY(ended.wait(3000)); // played to its end, as in a list
                else
                    player.pause();
                QCoreApplication::processEvents();
            }
            // The file open now, and perhaps the one before it while it winds down.
            const int live = liveFileSources();
            QVERIFY2(live >= 1 && live <= 2, qPrintable(QString::number(live)));
        }
        QTRY_COMPARE(liveFileSources(), 0);
    }
};

TARN_TEST_MAIN(TestPlayerMemory)
#include "tst_playermemory.moc"
