// Where the lines of every text card go. The cards of one scene share the screen with each
// other, the floor strip (columns 286..319 with its panel), the frame's bevel and the objects,
// so each keeps to its own part: the tests read these layouts to check that.
#include "content/lettering.h"
#include "content/text.h"

namespace {

constexpr double CENTRE = 145;   // the middle of the screen left of the strip's panel
constexpr double TRACK = 16.0;   // dissolving letters stand well apart, so that the blur joins them late

// Added over the scene and blurred every frame (the first object's scenes), which rounds the
// index down too and so wears the letters away from their edges: very heavy strokes at full
// value, no rim (a dark index added changes nothing) and no halo (spread by the blur, it would
// fill the counters).
constexpr Face DISSOLVING{.bold = 3, .top_percent = 100, .rim = 0, .rim_value = 0, .halo_value = 0, .halo_radius = 0};
// Added over a trail: a fill that lightens towards the tops and a soft glow.
constexpr Face GLOWING{.bold = 1, .top_percent = 72, .rim = 0, .rim_value = 0, .halo_value = 64, .halo_radius = 3};
// Laid over a moving picture: a dark rim that keeps every letter apart from what is under it.
constexpr Face RIMMED{.bold = 1, .top_percent = 78, .rim = 2, .rim_value = 6, .halo_value = 0, .halo_radius = 0};
// The credits, laid over a zoom that flies their own copies past them: the rim and a dark
// plate round each line keep the copies off the letters. The strokes are the font's own: any
// thickening at this size closes the gap under the dot of an i, which then reads as an l.
constexpr Face CREDIT{.bold = 0, .top_percent = 78, .rim = 2, .rim_value = 6, .halo_value = 0, .halo_radius = 0,
                      .plate_value = 6, .plate_margin = 2};
// Laid over the scene at half its index: the rim at 2 becomes 1, a black backing for letters
// that can be no brighter than index 127. The font's own strokes, as for the credits.
constexpr Face HALVED{.bold = 0, .top_percent = 94, .rim = 3, .rim_value = 2, .halo_value = 0, .halo_radius = 0};

TextLine fitted(const std::string& text, double px, double width, double x, double baseline, Align align,
                double tracking = 0.0, int value = 255) {
  return {text, fit_text(text, px, width, tracking), x, baseline, align, tracking, value};
}

std::vector<CardLayout> make() {
  std::vector<CardLayout> cards;
  // One or two words a card, as large as the width allows: a stroke or a counter narrower than
  // some 15 pixels is gone within a second. The first two keep above the rising object.
  cards.push_back({"vastela.pcx", DISSOLVING, true, {fitted("7 krs", 120.0, 274.0, CENTRE, 80.0, Align::centre, TRACK)}});
  cards.push_back({"long_way.pcx", DISSOLVING, true,
                   {fitted("long", 96.0, 274.0, CENTRE, 72.0, Align::centre, TRACK),
                    fitted("way up", 70.0, 200.0, 280.0, 178.0, Align::right, TRACK)}});
  cards.push_back({"2nd.pcx", DISSOLVING, true,
                   {fitted("2nd", 140.0, 274.0, 10.0, 100.0, Align::left, TRACK),
                    fitted("floor", 70.0, 272.0, 280.0, 186.0, Align::right, TRACK)}});
  // The sign takes the top left; the words go beside and under it.
  cards.push_back({"no_entry.pcx", DISSOLVING, true,
                   {fitted("NO", 140.0, 182.0, 282.0, 100.0, Align::right, TRACK),
                    fitted("ENTRY", 90.0, 272.0, 10.0, 188.0, Align::left, TRACK)}});
  cards.push_back({"minne.pcx", GLOWING, true,
                   {{"minne?", 70.0, CENTRE, 118.0, Align::centre, 0.0, 235},
                    {"where to?", 22.0, CENTRE, 152.0, Align::centre, 0.0, 200}}});
  // The credits follow in the next scene over what is left of this card, top and left: the card
  // keeps to the bottom right, where the third object spins later.
  cards.push_back({"neljas.pcx", GLOWING, true,
                   {{"4", 150.0, 222.0, 192.0, Align::centre, 0.0, 120, true},
                    {"neljäs", 46.0, 280.0, 146.0, Align::right, 0.0, 240},
                    {"kerros", 26.0, 280.0, 176.0, Align::right, 0.0, 205}}});
  // Two credits side by side at the top, two down the left, clear of the object at the bottom
  // right and inside the frame laid over them.
  cards.push_back({"kirune.pcx", CREDIT, true, {{"koodi", 16.0, 29.0, 36.0, Align::left, 0.0, 205}, {"kirune", 32.0, 26.0, 68.0}}});
  cards.push_back({"dolpha.pcx", CREDIT, true,
                   {{"grafiikka", 16.0, 274.0, 36.0, Align::right, 0.0, 205}, {"dolpha", 32.0, 276.0, 68.0, Align::right}}});
  cards.push_back({"brenta.pcx", CREDIT, true, {{"musiikki", 16.0, 29.0, 92.0, Align::left, 0.0, 205}, {"brenta", 32.0, 26.0, 124.0}}});
  cards.push_back({"sakom.pcx", CREDIT, true, {{"mallit", 16.0, 29.0, 147.0, Align::left, 0.0, 205}, {"sakom", 32.0, 26.0, 179.0}}});
  // The greetings down the left; the saying takes the top right beside them, the object the
  // bottom right.
  {
    CardLayout greets{"greets.pcx", HALVED, true, {fitted("terveiset", 30.0, 120.0, 20.0, 44.0, Align::left)}};
    const char* lines[] = {"talonmiehelle", "naapureille", "hissin korjaajalle", "portaiden kiipeäjille",
                           "kaikille seitsemälle", "kerrokselle"};
    for (int i = 0; i < 6; ++i)
      greets.lines.push_back(fitted(lines[i], 18.0, i < 2 ? 112.0 : 136.0, 22.0, 69.0 + 23.0 * i, Align::left));
    cards.push_back(greets);
  }
  cards.push_back({"sanotaan.pcx", RIMMED, true,
                   {fitted("sanotaan", 36.0, 124.0, 280.0, 42.0, Align::right),
                    {"vaikka", 24.0, 280.0, 68.0, Align::right, 0.0, 220},
                    {"näin.", 24.0, 280.0, 92.0, Align::right, 0.0, 220}}});
  cards.push_back({"6th.pcx", RIMMED, true,
                   {{"6th", 70.0, 18.0, 76.0}, {"kuudes kerros", 20.0, 22.0, 102.0, Align::left, 0.0, 210}}});
  // Laid over the object and then added frame after frame while it smears downwards.
  cards.push_back({"one_step.pcx", RIMMED, true,
                   {{"one step", 44.0, CENTRE, 54.0, Align::centre, 0.0, 190},
                    {"at a time", 32.0, CENTRE, 176.0, Align::centre, 0.0, 190}}});
  return cards;
}

}  // namespace

const std::vector<CardLayout>& card_layouts() {
  static const std::vector<CardLayout> cards = make();
  return cards;
}
