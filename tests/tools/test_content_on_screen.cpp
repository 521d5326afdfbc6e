// The built-in pictures and meshes as the scenes show them: the objects rendered by the
// program's own renderer at the scenes' angles and distances, and the text cards measured on
// the frames of a whole headless run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

#include "content/content.h"
#include "content/lettering.h"
#include "render3d/object_mesh.h"
#include "frame_measure.h"
#include "ocr_measure.h"
#include "render3d/object3d.h"
#include "render3d/render.h"
#include "tool/commands.h"
#include "tool/files.h"
#include "tool_test_support.h"

namespace {

const std::map<std::string, IndexedImage>& pictures() {
  static const std::map<std::string, IndexedImage> p = [] {
    std::map<std::string, IndexedImage> out;
    for (NamedPicture& n : make_pictures()) out[n.name] = std::move(n.image);
    return out;
  }();
  return p;
}

const Mesh& mesh(const std::string& name) {
  static const std::vector<NamedMesh> meshes = make_meshes();
  for (const NamedMesh& m : meshes)
    if (m.name == name) return m.mesh;
  throw std::logic_error("no mesh " + name);
}

// A mesh loaded as the program loads an R3D object, with a plain texture of index 200.
struct Shown {
  std::unique_ptr<Object3D> object = std::make_unique<Object3D>();
  std::vector<uint8_t> target = std::vector<uint8_t>(64000, 0), texture = std::vector<uint8_t>(65536, 200),
                       palette = std::vector<uint8_t>(768, 0);
  explicit Shown(const Mesh& m, int distance) {
    build_trig_tables();
    Object3D& o = *object;
    o.render_target = target.data();
    o.texture = texture.data();
    o.texture_palette = palette.data();
    set_object_mesh(m, o);
    o.distance.store(distance);
  }
  void render(int ax, int ay, int az, int cx, int cy) {
    std::fill(target.begin(), target.end(), 0);
    render_object(*object, ax, ay, az, cx, cy);
  }
};

struct Box {
  int x0 = 320, y0 = 200, x1 = -1, y1 = -1;   // inclusive
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};

Box box_of(const std::vector<uint8_t>& frame) {
  Box b;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (frame[size_t(y) * 320 + x]) b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
  return b;
}

TEST(OnScreen, TheSpikeStaysInsideTheLiftShaftItIsFramedIn) {
  // At its nearest (distance 3000), with every turn the closing scenes give it: spin in the
  // screen plane, the tilt up to 90 degrees, the second axis of the last two scenes.
  Shown spike(mesh("spike.r3d"), 3000);
  const IndexedImage& shaft = pictures().at("ostava2.pcx");
  int opening_top = 0, opening_bottom = 199;
  while (shaft.at(160, opening_top) != 0) ++opening_top;
  while (shaft.at(160, opening_bottom) != 0) --opening_bottom;
  ASSERT_GT(opening_bottom - opening_top, 150);
  int tallest = 0;
  for (int tilt : {0, 30, 60, 90})
    for (int spin = 0; spin < 360; spin += 9)
      for (bool second_axis : {false, true}) {
        spike.render(tilt, second_axis ? spin : 0, spin, 160, 100);
        const Box b = box_of(spike.target);
        tallest = std::max(tallest, b.height());
        ASSERT_GE(b.y0, opening_top) << tilt << " " << spin;
        ASSERT_LE(b.y1, opening_bottom) << tilt << " " << spin;
        ASSERT_GE(b.x0, 16) << "over the rail at the left";
        ASSERT_LT(b.x1, 286) << "under the floor strip";
      }
  EXPECT_GT(tallest, 120) << "the spike should fill its shaft";
}

TEST(OnScreen, TheSpikeHasNoTurnThatLooksTheSame) {
  // The closing scenes turn it 9 degrees a retrace about the screen's axes, so its picture
  // comes back after 40 retraces; a ball that some shorter turn (a divisor of 360 degrees that
  // is a multiple of 9) maps onto itself would come back sooner. Each vertex turned must then
  // land on another, within a unit.
  const Mesh& spike = mesh("spike.r3d");
  const double pi = 3.14159265358979323846;
  for (int axis = 0; axis < 3; ++axis)
    for (int degrees : {9, 18, 36, 45, 72, 90, 180}) {
      const double c = std::cos(degrees * pi / 180.0), s = std::sin(degrees * pi / 180.0);
      bool symmetric = true;
      for (size_t i = 0; i < spike.vertices.size() && symmetric; ++i) {
        double p[3] = {double(spike.vertices[i].x), double(spike.vertices[i].y), double(spike.vertices[i].z)};
        const int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
        const double u = c * p[a1] - s * p[a2], v = s * p[a1] + c * p[a2];
        p[a1] = u, p[a2] = v;
        bool found = false;
        for (const MeshVertex& q : spike.vertices)
          found = found || (std::fabs(q.x - p[0]) <= 1.0 && std::fabs(q.y - p[1]) <= 1.0 && std::fabs(q.z - p[2]) <= 1.0);
        symmetric = found;
      }
      EXPECT_FALSE(symmetric) << "a turn of " << degrees << " degrees about axis " << axis << " maps the spike onto itself";
    }
}

TEST(OnScreen, TheBlockSpinsInsideItsFrameWithoutCoveringTheTexts) {
  // The third object turns by the same angle about all three axes, centred at (233, 153), and
  // is drawn over the frame (ostava.pcx) and left of the floor strip's panel.
  Shown block(mesh("palikka.r3d"), 400);
  const IndexedImage& frame = pictures().at("ostava.pcx");
  std::vector<uint8_t> text(64000, 0);
  for (const char* card : {"sanotaan.pcx", "greets.pcx", "kirune.pcx", "dolpha.pcx", "brenta.pcx", "sakom.pcx"}) {
    const IndexedImage& p = pictures().at(card);
    for (size_t i = 0; i < text.size(); ++i) text[i] |= p.pixels[i] >= 150;
  }
  std::vector<int> widths;
  for (int angle = 0; angle < 360; angle += 3) {
    block.render(angle, angle, angle, 233, 153);
    const Box b = box_of(block.target);
    widths.push_back(b.width());
    ASSERT_LT(b.x1, 286) << "over the strip's panel at angle " << angle;
    int covered = 0, on_frame = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      covered += text[i] && block.target[i];
      on_frame += frame.pixels[i] != 0 && block.target[i];
    }
    ASSERT_EQ(covered, 0) << "the block covers lettering at angle " << angle;
    ASSERT_EQ(on_frame, 0) << "the block covers the frame at angle " << angle << " (box " << b.x0 << "," << b.y0 << " "
                           << b.x1 << "," << b.y1 << ")";
  }
  std::nth_element(widths.begin(), widths.begin() + long(widths.size() / 2), widths.end());
  EXPECT_GE(widths[widths.size() / 2], 60) << "the block looks small in its scenes";
}

TEST(OnScreen, TextKeepsClearOfOtherTextTheStripAndTheFrame) {
  // From the layouts the cards are drawn from: each line as its face thickens it.
  auto box = [](const CardLayout& c, const TextLine& l) { return ink_box(l, c.face.bold + c.face.rim); };
  for (const CardLayout& c : card_layouts()) {
    SCOPED_TRACE(c.picture);
    for (size_t a = 0; a < c.lines.size(); ++a) {
      const InkBox ba = box(c, c.lines[a]);
      ASSERT_FALSE(ba.empty()) << c.lines[a].text;
      if (c.beside_strip) {
        EXPECT_GE(ba.x0, 4) << c.lines[a].text << " over the frame's left bevel";
        EXPECT_LT(ba.x1, 286) << c.lines[a].text << " over the floor strip's panel";
        EXPECT_GE(ba.y0, 4) << c.lines[a].text << " over the top bevel";
        EXPECT_LE(ba.y1, 196) << c.lines[a].text << " over the bottom bevel";
      }
      for (size_t b = a + 1; b < c.lines.size(); ++b) {
        if (c.lines[a].backdrop || c.lines[b].backdrop) continue;
        EXPECT_FALSE(ba.meets(box(c, c.lines[b]))) << c.lines[a].text << " / " << c.lines[b].text;
      }
    }
  }
  // Cards on the screen together: the fourth floor's card stays under the credits of the next
  // scene (its picture is averaged into every frame there), and the saying beside the greetings.
  const std::vector<std::vector<std::string>> together = {
      {"neljas.pcx", "kirune.pcx", "dolpha.pcx", "brenta.pcx", "sakom.pcx"}, {"greets.pcx", "sanotaan.pcx"}};
  for (const auto& group : together)
    for (size_t a = 0; a < group.size(); ++a)
      for (size_t b = a + 1; b < group.size(); ++b) {
        const CardLayout& ca = card_layout(group[a]);
        const CardLayout& cb = card_layout(group[b]);
        for (const TextLine& la : ca.lines)
          for (const TextLine& lb : cb.lines)
            EXPECT_FALSE(box(ca, la).meets(box(cb, lb))) << group[a] << " \"" << la.text << "\" meets " << group[b] << " \""
                                                         << lb.text << "\"";
      }
}

TEST(OnScreen, GreetingsReadAtHalfTheirIndex) {
  // The scenes lay the greetings over the frame at half their index (so at most 127): the
  // letters must still be bright, and their rim, halved, a dark backing round them.
  const IndexedImage& greets = pictures().at("greets.pcx");
  std::vector<uint8_t> table(768);   // the palette's 6-bit components, as the VGA shows them
  for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(greets.palette[i] >> 2);
  const std::vector<double> light = frames::brightness(table.data());
  double letters = 0.0, backing = 0.0;
  long n_letters = 0, n_backing = 0;
  for (uint8_t v : greets.pixels) {
    if (v == 0) continue;
    const double l = light[size_t(v >> 1)];
    if (v >= 200) letters += l, ++n_letters;
    else if (v < 16) backing += l, ++n_backing;
  }
  ASSERT_GT(n_letters, 2000);
  ASSERT_GT(n_backing, n_letters / 2) << "no dark rim round the letters";
  std::printf("greetings at half index: letters %.2f, backing %.2f\n", letters / n_letters, backing / n_backing);
  EXPECT_GE(letters / n_letters, 0.38);
  EXPECT_GE(letters / n_letters - backing / n_backing, 0.35);
}

TEST(OnScreen, TheFrameOverTheCreditsLeavesThemWhole) {
  const IndexedImage& frame = pictures().at("ostava.pcx");
  for (const char* credit : {"kirune.pcx", "dolpha.pcx", "brenta.pcx", "sakom.pcx"}) {
    const IndexedImage& p = pictures().at(credit);
    int hidden = 0;
    for (size_t i = 0; i < p.pixels.size(); ++i) hidden += p.pixels[i] != 0 && frame.pixels[i] != 0;
    EXPECT_EQ(hidden, 0) << credit;
  }
  // The saying and the greetings it is laid over in the same scene keep apart.
  const IndexedImage& saying = pictures().at("sanotaan.pcx");
  const IndexedImage& greets = pictures().at("greets.pcx");
  int overlap = 0;
  for (size_t i = 0; i < saying.pixels.size(); ++i) overlap += saying.pixels[i] >= 150 && greets.pixels[i] >= 60;
  EXPECT_EQ(overlap, 0);
}

TEST(OnScreen, EnvironmentTexturesHaveNoFlatWhiteDisc) {
  for (const char* name : {"texture.pcx", "texture1.pcx"}) {
    const IndexedImage& t = pictures().at(name);
    const long white = std::count_if(t.pixels.begin(), t.pixels.end(), [](uint8_t v) { return v >= 250; });
    EXPECT_LT(white, long(t.pixels.size()) / 200) << name;
  }
}

// A whole headless run of the built program on the generated content, its frames read from a
// pipe as they are presented, so that no 700 MB file is written.
TEST(OnScreen, EveryTextCardStaysLegibleForASecond) {
  const std::string program = std::string(RETRACE_BINARY_DIR) + "/retrace";
  if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "no program at " << program;
  ScratchDir dir;
  command_assets(dir.path.string());
  const std::string fifo = dir / "frames";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  // The cards with the scene positions that show them, and the part of each that is text.
  struct Use {
    const char* picture;
    std::set<int> positions;
    int x0 = 0, y0 = 0, x1 = 320, y1 = 200;   // where the lettering is, when the card holds more
  };
  const Use uses[] = {
      {"vastela.pcx", {1}},   {"long_way.pcx", {2}}, {"2nd.pcx", {3}},  {"no_entry.pcx", {4}, 0, 100, 320, 200},
      {"minne.pcx", {5, 6}},  {"neljas.pcx", {9}},   {"kirune.pcx", {10}}, {"dolpha.pcx", {10}},
      {"brenta.pcx", {10}},   {"sakom.pcx", {10}},
      {"sanotaan.pcx", {12}}, {"greets.pcx", {12, 13}}, {"6th.pcx", {15, 16}}, {"one_step.pcx", {17}},
  };
  std::vector<frames::Card> cards;
  for (const Use& u : uses) {
    IndexedImage p = pictures().at(u.picture);
    int top = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        if (x < u.x0 || x >= u.x1 || y < u.y0 || y >= u.y1) p.at(x, y) = 0;
        top = std::max(top, int(p.at(x, y)));
      }
    cards.push_back(frames::card(u.picture, p, top * 6 / 10, u.positions));
  }

  int status = -1;
  std::thread program_run([&] {
    status = std::system(("cd '" + dir.path.string() + "' && '" + program +
                          "' --headless --trace trace.txt --dump-frames frames >/dev/null 2>&1")
                             .c_str());
    // Should the program end before it opens the pipe, this lets the reader see the end.
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  });
  FILE* in = std::fopen(fifo.c_str(), "rb");
  std::vector<uint8_t> record(frames::RECORD_BYTES);
  std::vector<std::vector<double>> per_frame;   // per frame: the contrast of every card
  std::vector<double> white;                     // per frame: the share of pure white pixels
  while (in && std::fread(record.data(), 1, record.size(), in) == record.size()) {
    const std::vector<double> light = frames::brightness(record.data() + frames::FRAME_BYTES);
    const uint8_t* table = record.data() + frames::FRAME_BYTES;
    long pure = 0;
    for (size_t i = 0; i < frames::FRAME_BYTES; ++i) {
      const uint8_t* rgb = table + 3 * record[i];
      pure += rgb[0] == 63 && rgb[1] == 63 && rgb[2] == 63;
    }
    white.push_back(double(pure) / double(frames::FRAME_BYTES));
    std::vector<double> c(cards.size());
    for (size_t k = 0; k < cards.size(); ++k) c[k] = frames::contrast(record.data(), light, cards[k]);
    per_frame.push_back(c);
  }
  if (in) std::fclose(in);
  program_run.join();
  ASSERT_EQ(status, 0);
  const std::vector<uint8_t> trace = read_file_bytes(dir / "trace.txt");
  const std::vector<int> positions = frames::frame_positions(std::string(trace.begin(), trace.end()));
  ASSERT_EQ(positions.size(), per_frame.size());

  // The scenes of the first object (positions 1-4) in the reversed palette: a bright page,
  // not a glare of pure white.
  double white_sum = 0.0;
  int white_frames = 0;
  for (size_t f = 0; f < white.size(); ++f)
    if (positions[f] >= 1 && positions[f] <= 4) white_sum += white[f], ++white_frames;
  ASSERT_GT(white_frames, 0);
  std::printf("pure white in positions 1-4: %.1f %% of the screen\n", 100.0 * white_sum / white_frames);
  EXPECT_LE(white_sum / white_frames, 0.30);

  for (size_t k = 0; k < cards.size(); ++k) {
    std::vector<double> shown;
    for (size_t f = 0; f < per_frame.size(); ++f)
      if (cards[k].positions.count(positions[f])) shown.push_back(per_frame[f][k]);
    const int run = frames::longest_run(shown, 0.25);
    std::printf("%-13s legible for %3d frames of %4zu\n", cards[k].name.c_str(), run, shown.size());
    EXPECT_GE(run, 70) << cards[k].name << ": legible for less than a second";
  }
}

}  // namespace

namespace {

// The share of the frames showing a card in which an OCR engine reads its words, each line of
// the card read on its own (a crop of the line with a margin, read as one line of text), the
// same way for every card. The credits and the greetings are held to it. The cards of the first
// object's scenes are blurred in place on every frame, from their first, and the object turns
// over their words: the engine loses them within some 50 frames, so those shares are printed,
// not held to.
TEST(OnScreen, CardsReadByOcr) {
  const std::string program = std::string(RETRACE_BINARY_DIR) + "/retrace";
  if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "no program at " << program;
  if (std::system("command -v tesseract >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no tesseract (scripts/install-deps.sh --test installs it)";
  ScratchDir dir;
  command_assets(dir.path.string());
  const std::string run = "cd '" + dir.path.string() + "' && '" + program + "' --headless";
  ASSERT_EQ(std::system((run + " --trace trace.txt >/dev/null 2>&1").c_str()), 0);
  const std::vector<uint8_t> trace = read_file_bytes(dir / "trace.txt");
  const std::vector<int> rows = frames::frame_rows(std::string(trace.begin(), trace.end()));

  struct Line {
    ocr::Crop crop;
    double scale;
  };
  struct Reading {
    const char* card;
    int from, to;                     // position * 64 + row, [from, to)
    std::vector<std::string> words;
    double target;                    // the share it must reach; 0: printed only
    int step;                         // every step-th frame is read
    std::vector<Line> lines = {};
    std::vector<std::string> files = {};   // per frame read, one crop per line
  };
  std::vector<Reading> readings = {
      {"vastela.pcx", 64, 128, {"krs"}, 0.0, 16},           {"long_way.pcx", 128, 192, {"long", "way"}, 0.0, 16},
      {"2nd.pcx", 192, 256, {"2nd", "floor"}, 0.0, 16},     {"no_entry.pcx", 256, 320, {"no", "entry"}, 0.0, 16},
      {"kirune.pcx", 640, 704, {"kirune"}, 0.6, 8},          {"dolpha.pcx", 656, 704, {"dolpha"}, 0.6, 8},
      {"brenta.pcx", 672, 704, {"brenta"}, 0.6, 8},          {"sakom.pcx", 688, 704, {"sakom"}, 0.6, 8},
      {"greets.pcx", 768, 896, {"terveiset", "naapureille", "kerrokselle"}, 0.6, 8},
  };
  for (Reading& r : readings) {   // each line's crop, from the card's layout
    const CardLayout& layout = card_layout(r.card);
    const int grow = layout.face.bold + layout.face.rim;
    for (const TextLine& line : layout.lines) {
      if (line.backdrop) continue;
      const InkBox b = ink_box(line, grow);
      int x0 = std::max(0, b.x0 - 6), y0 = std::max(0, b.y0 - 6), x1 = std::min(320, b.x1 + 6), y1 = std::min(200, b.y1 + 6);
      for (const TextLine& other : layout.lines) {   // the margin stops half way to the lines above and below
        const InkBox o = ink_box(other, grow);
        if (&other == &line || other.backdrop || o.x1 <= b.x0 || b.x1 <= o.x0) continue;
        if (o.y1 <= b.y0) y0 = std::max(y0, (o.y1 + b.y0) / 2);
        if (o.y0 >= b.y1) y1 = std::min(y1, (b.y1 + o.y0 + 1) / 2);
      }
      // Scaled so that the line's small letters are some 35 pixels high.
      r.lines.push_back({{x0, y0, x1 - x0, y1 - y0}, 64.0 / line.px});
    }
  }

  const std::string fifo = dir / "frames";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int status = -1;
  std::thread program_run([&] {
    status = std::system((run + " --dump-frames frames >/dev/null 2>&1").c_str());
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  });
  FILE* in = std::fopen(fifo.c_str(), "rb");
  std::vector<uint8_t> record(frames::RECORD_BYTES);
  std::vector<int> seen(readings.size(), 0);
  for (size_t f = 0; in && std::fread(record.data(), 1, record.size(), in) == record.size(); ++f) {
    if (f >= rows.size()) continue;
    const std::vector<double> light = frames::brightness(record.data() + frames::FRAME_BYTES);
    for (size_t k = 0; k < readings.size(); ++k) {
      Reading& r = readings[k];
      if (rows[f] < r.from || rows[f] >= r.to || seen[k]++ % r.step != 0) continue;
      for (size_t l = 0; l < r.lines.size(); ++l) {
        const std::string file = dir / (std::to_string(k) + "-" + std::to_string(f) + "-" + std::to_string(l) + ".pgm");
        ASSERT_TRUE(ocr::write_crop(file, record.data(), light, r.lines[l].crop, r.lines[l].scale));
        r.files.push_back(file);
      }
    }
  }
  if (in) std::fclose(in);
  program_run.join();
  ASSERT_EQ(status, 0);

  // The cards are read three at a time: the engine uses one core.
  std::vector<std::string> texts(readings.size());
  std::vector<int> ends(readings.size(), -1);
  auto read_card = [&](size_t k) {
    const std::string list = dir / (std::to_string(k) + ".txt");
    std::string names;
    for (const std::string& f : readings[k].files) names += f + "\n";
    write_file_bytes(list, std::vector<uint8_t>(names.begin(), names.end()));
    FILE* out = popen(("OMP_THREAD_LIMIT=1 tesseract '" + list + "' - --psm 7 2>/dev/null").c_str(), "r");
    if (!out) return;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) texts[k].append(buffer, n);
    ends[k] = pclose(out);
  };
  for (size_t k = 0; k < readings.size(); k += 3) {
    std::vector<std::thread> batch;
    for (size_t j = k; j < std::min(readings.size(), k + 3); ++j) batch.emplace_back(read_card, j);
    for (std::thread& t : batch) t.join();
  }

  for (size_t k = 0; k < readings.size(); ++k) {
    const Reading& r = readings[k];
    ASSERT_FALSE(r.files.empty()) << r.card;
    ASSERT_EQ(ends[k], 0) << r.card;
    std::vector<std::string> pages(1);   // the engine ends every page with a form feed
    for (char c : texts[k]) {
      if (c == '\f') pages.emplace_back();
      else pages.back().push_back(c);
    }
    ASSERT_GE(pages.size(), r.files.size()) << r.card;
    const size_t frames_read = r.files.size() / r.lines.size();
    int read = 0;
    for (size_t f = 0; f < frames_read; ++f) {
      std::string text;   // the frame's lines, each on a line of its own
      for (size_t l = 0; l < r.lines.size(); ++l) text += pages[f * r.lines.size() + l] + "\n";
      read += ocr::reads(text, r.words);
    }
    const double share = double(read) / double(frames_read);
    std::printf("%-13s read by OCR in %3.0f %% of %zu frames\n", r.card, 100.0 * share, frames_read);
    if (r.target > 0.0) {
      EXPECT_GE(share, r.target) << r.card;
    }
  }
}

}  // namespace
