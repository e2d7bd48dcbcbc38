#pragma once

#include <QString>
#include <array>

class Clock;
class Random;

// What the About window says when its picture is dropped on it: twenty complaints in a fixed
// order, then the quotations shuffled, then the quotations shuffled again, and so on.
class Complaints
{
public:
    static constexpr int ComplaintCount = 20;
    static constexpr int QuotationCount = 51;

    Complaints(Random &random, const Clock &clock);

    // Builds the table afresh: complaints first, then a new shuffle of the quotations. Seeds
    // the shared generator from the time of day first.
    void buildTexts();
    // The next text to show.
    const QString &showNextText();

    int lastShown = -1; // the text shown last; -1 before the first
    int textCount = ComplaintCount + QuotationCount;
    // The complaints, then the quotations in a drawn order.
    std::array<QString, ComplaintCount + QuotationCount> sequence;

    static const std::array<const char *, ComplaintCount> &complaints();
    static const std::array<const char *, QuotationCount> &quotations();

private:
    Random &m_random;
    const Clock &m_clock;
};

// The About window's hidden message, and where the drop must land to show it: (x, y) is the
// drop point in the target picture, (w, h) the target's inner size and (s, t) the dragged
// picture's, all in twips.
namespace HiddenMessage {
bool hit(double x, double y, double w, double h, double s, double t);
QString text();
} // namespace HiddenMessage
