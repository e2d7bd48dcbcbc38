/*
 * Deals out texts from a table of 71 slots, 20 in a fixed order and 51 in an order drawn at each
 * build, and tells whether a drop lands on a hidden target. buildTexts() seeds the generator and
 * fills the table; showNextText() walks it by raising lastShown and builds it again when it runs
 * out. The slots start as empty strings, so buildTexts() has to run before the first
 * showNextText(). The HiddenMessage functions share no state with the table.
 */
#include "extras/Complaints.h"

#include "platform/Clock.h"
#include "platform/Random.h"

#include <cmath>
#include <numeric>

// Keeps references only, so the generator and the clock must outlive this object.
Complaints::Complaints(Random &random, const Clock &clock)
    : m_random(random)
    , m_clock(clock)
{
}

const std::array<const char *, Complaints::ComplaintCount> &Complaints::complaints()
{
    // Shown in this order. A text more than ComplaintCount does not compile; one too few leaves a
    // null pointer in the last slot, which fromUtf8() turns into an empty text.
    static const std::array<const char *, ComplaintCount> texts = {
        "Ow",
        "Ow!",
        "Ow!!",
        "That hurts!",
        "That really hurts!",
        "Stop that!",
        "Will you please stop dragging me about?",
        "I am an icon, not a toy.",
        "Right. I am telling the Close button about you.",
        "You do know this does nothing useful,\r\ndon't you?",
        "Every time you do that,\r\na song somewhere skips a beat.",
        "Now I have a headache.",
        "Is this what you installed a music player for?",
        "Fine. Carry on.\r\nSee if I care.",
        "I care.\r\nA little.\r\nOw.",
        "Knock knock.\r\nWho's there?\r\nYou again, with that mouse.",
        "My lawyer will hear about this,\r\nas soon as I can afford one.",
        "That was the last straw.\r\nNo, wait: this one is.",
        "Please put me back where you found me.",
        "That's it. I have nothing more to say to you.",
    };
    return texts;
}

const std::array<const char *, Complaints::QuotationCount> &Complaints::quotations()
{
    // Literals with no comma between them form one entry, which is how the long quotations are
    // split. A comma lost after an entry would merge it with the next and leave a null pointer at
    // the end.
    static const std::array<const char *, QuotationCount> texts = {
        "All that glisters is not gold.\r\nWilliam Shakespeare, The Merchant of Venice",
        "To be, or not to be: that is the question.\r\nWilliam Shakespeare, Hamlet",
        "If music be the food of love, play on.\r\nWilliam Shakespeare, Twelfth Night",
        "The course of true love never did run smooth.\r\nWilliam Shakespeare, A Midsummer Night's Dream",
        "Brevity is the soul of wit.\r\nWilliam Shakespeare, Hamlet",
        "Though this be madness, yet there is method in't.\r\nWilliam Shakespeare, Hamlet",
        "The fault, dear Brutus, is not in our stars,\r\nbut in ourselves.\r\nWilliam Shakespeare, Julius "
        "Caesar",
        "Now is the winter of our discontent.\r\nWilliam Shakespeare, Richard III",
        "It is a truth universally acknowledged, that a single man in possession of a good fortune,\r\n"
        "must be in want of a wife.\r\nJane Austen, Pride and Prejudice",
        "It was the best of times, it was the worst of times.\r\nCharles Dickens, A Tale of Two Cities",
        "It is a far, far better thing that I do, than I have ever done.\r\nCharles Dickens, A Tale of Two "
        "Cities",
        "Please, sir, I want some more.\r\nCharles Dickens, Oliver Twist",
        "Curiouser and curiouser!\r\nLewis Carroll, Alice's Adventures in Wonderland",
        "Begin at the beginning, and go on till you come to the end: then stop.\r\n"
        "Lewis Carroll, Alice's Adventures in Wonderland",
        "Why, sometimes I've believed as many as six impossible things before breakfast.\r\n"
        "Lewis Carroll, Through the Looking-Glass",
        "The report of my death was an exaggeration.\r\nMark Twain",
        "I can resist everything except temptation.\r\nOscar Wilde, Lady Windermere's Fan",
        "We are all in the gutter, but some of us are looking at the stars.\r\nOscar Wilde, Lady "
        "Windermere's Fan",
        "Early to bed and early to rise,\r\nmakes a man healthy, wealthy and wise.\r\n"
        "Benjamin Franklin, Poor Richard's Almanack",
        "Slow and steady wins the race.\r\nAesop, The Hare and the Tortoise",
        "Quoth the Raven, \"Nevermore.\"\r\nEdgar Allan Poe, The Raven",
        "Call me Ishmael.\r\nHerman Melville, Moby-Dick",
        "When you have eliminated the impossible, whatever remains,\r\nhowever improbable, must be the "
        "truth.\r\n"
        "Arthur Conan Doyle, The Sign of Four",
        "Heard melodies are sweet, but those unheard are sweeter.\r\nJohn Keats, Ode on a Grecian Urn",
        "A thing of beauty is a joy for ever.\r\nJohn Keats, Endymion",
        "Music has charms to soothe a savage breast.\r\nWilliam Congreve, The Mourning Bride",
        "Hope is the thing with feathers\r\nthat perches in the soul.\r\nEmily Dickinson",
        "I wandered lonely as a cloud.\r\nWilliam Wordsworth",
        "Water, water, every where, nor any drop to drink.\r\n"
        "Samuel Taylor Coleridge, The Rime of the Ancient Mariner",
        "Rather than love, than money, than fame, give me truth.\r\nHenry David Thoreau, Walden",
        "Happy families are all alike; every unhappy family is unhappy in its own way.\r\nLeo Tolstoy, Anna "
        "Karenina",
        "'Tis better to have loved and lost\r\nthan never to have loved at all.\r\nAlfred Tennyson, In "
        "Memoriam",
        "A journey of a thousand miles begins with a single step.\r\nLao Tzu",
        "Knowledge is power.\r\nFrancis Bacon",
        "A rolling stone gathers no moss.\r\nProverb",
        "Don't count your chickens before they are hatched.\r\nProverb",
        "Many hands make light work.\r\nProverb",
        "The early bird catches the worm.\r\nProverb",
        "Too many cooks spoil the broth.\r\nProverb",
        "Every cloud has a silver lining.\r\nProverb",
        "Still waters run deep.\r\nProverb",
        "Fortune favours the bold.\r\nLatin proverb",
        "A watched pot never boils.\r\nProverb",
        "Look before you leap.\r\nProverb",
        "A playlist is never finished, only saved.",
        "Shuffle is the universe's way of saying you own too many songs.",
        "Why did the song go back to school?\r\nTo work on its pitch.",
        "I know a joke about a scratched record.\r\nI know a joke about a scratched record.",
        "Silence is golden.\r\nUnless you forgot to press Play.",
        "The softer you play it, the louder the neighbour's dog.",
        "Be kind to your speakers.\r\nThey have heard everything.",
    };
    return texts;
}

void Complaints::buildTexts()
{
    // Seeded before the draws, so that the shuffle starts from the clock's value. Other holders of
    // this generator go on from the new seed too.
    m_random.seed(m_clock.secondsSinceMidnight());
    // One before the first slot, so that the next showNextText() raises it to 0 and gives the
    // first complaint.
    lastShown = -1;
    textCount = ComplaintCount + QuotationCount;
    for (int i = 0; i < ComplaintCount; ++i)
        sequence[i] = QString::fromUtf8(complaints()[i]);
    // Indices into quotations(), 0 to 50 at first. After that they are only swapped, so each
    // quotation lands in the table exactly once.
    std::array<int, QuotationCount> p;
    std::iota(p.begin(), p.end(), 0);
    // Index from a draw r by floor(r * 51): 0.5 gives 25 and 0.99 gives 50. r must stay below 1,
    // as 1 would give 51, one past the end of p.
    const auto draw = [this] { return int(std::floor(double(m_random.next()) * QuotationCount)); };
    // Takes 2000 draws whatever their values; two equal ones swap a slot with itself and change
    // nothing.
    for (int swap = 0; swap < 1000; ++swap) {
        const int a = draw();
        const int b = draw();
        std::swap(p[a], p[b]);
    }
    // With p[0] = 7, slot 20 gets quotations()[7].
    for (int i = 0; i < QuotationCount; ++i)
        sequence[ComplaintCount + i] = QString::fromUtf8(quotations()[p[i]]);
}

// The reference points into sequence, so its text can change when a later call rebuilds the table.
const QString &Complaints::showNextText()
{
    ++lastShown;
    if (lastShown >= textCount) {
        // A fresh shuffle of the quotations; the complaints come once per opening.
        buildTexts();
        // Set after buildTexts(), which puts it back to -1. Slot 20 is the new shuffle's first
        // quotation, so slots 20 to 70 go by before the next rebuild.
        lastShown = ComplaintCount;
    }
    return sequence[lastShown];
}

namespace HiddenMessage {

namespace {
// Halves go to the even neighbour.
double roundEven(double v)
{
    // nearbyint() follows the current rounding mode, by default to nearest even: 2.5 gives 2,
    // where std::round() would give 3.
    return std::nearbyint(v);
}
} // namespace

// Takes half the dragged picture's size off the drop point; the result must lie less than a
// seventh of the target's size from its middle, across and down. With w = 1400 and s = 200, cx is
// 700 and rx is 200, so dx must lie between 500 and 900, and x between 600 and 1000; x = 600
// itself misses.
bool hit(double x, double y, double w, double h, double s, double t)
{
    const double dx = x - s / 2;
    const double dy = y - t / 2;
    // A width of 3.5 or less rounds rx to 0, and then no dx can pass.
    const double cx = roundEven(w / 2), rx = roundEven(w / 7);
    const double cy = roundEven(h / 2), ry = roundEven(h / 7);
    return cx - rx < dx && dx < cx + rx && cy - ry < dy && dy < cy + ry;
}

QString text()
{
    return QStringLiteral("You found the hidden message!\r\n"
                          "\r\n"
                          "Films this player would like to be in:\r\n"
                          "The Tarn at Midnight\r\n"
                          "Seven Songs for a Lighthouse\r\n"
                          "The Man Who Sorted His Playlist\r\n"
                          "Return of the Random Play\r\n"
                          "Once Through, Twice Shy\r\n"
                          "\r\n"
                          "https://www.example.org/tarn\r\n"
                          "https://music.example.org/\r\n"
                          "\r\n"
                          "Keep the music playing.\r\n"
                          "No song left behind.");
}

} // namespace HiddenMessage
