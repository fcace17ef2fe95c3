/*
 * Checks how photo library measurements are reused, replaced, summed up and shown on their card,
 * using an in-memory source whose reports each test sets. The fixture makes the model run its work
 * inline and then turns the event loop, so a refresh has landed before the assertions that follow
 * it. Times are offsets from one fixed start, so an hour passes without waiting.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Preferences.h"
#include "Testing/TestFolder.h"
#include "UI/Pages/Storage/PhotosLibraryCard.h"
#include "UI/Pages/Storage/PhotosLibraryModel.h"

namespace ombrelith::ui {
namespace photos_library_tests {

using namespace std::chrono_literals;
using R = core::PhotosLibraryReport;

// Handling one event may post another, so several passes let a short chain settle. Nothing here
// waits for a thread.
void drain() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Only full reads are counted, which lets a test tell a reused measurement from a new one;
// measuring a single library leaves the count alone.
class FakePhotos final : public core::PhotosLibrarySource {
 public:
  std::vector<R> report() override {
    ++fullReads;
    return reports;
  }
  R measure(const std::string& path) override { return {path, single}; }
  std::vector<R> reports;
  R::State single = R::NoAccess{};
  int fullReads = 0;
};

core::PhotosLibraryParts parts(std::uint64_t originals, std::uint64_t other = 0) {
  return {originals, 0, 0, 0, 0, other};
}

struct PhotosFixture : ::testing::Test {
  std::shared_ptr<FakePhotos> source = std::make_shared<FakePhotos>();
  PhotosLibraryModel model{source};
  const core::Date start = core::dateFromReference(800'000'000);  // whole seconds: exact differences
  void SetUp() override {
    model.setRunner([](std::function<void()> work) { work(); });
  }
  void refresh(std::chrono::duration<double> after) {
    model.refresh(start + std::chrono::duration_cast<core::Duration>(after));
    drain();
  }
};

TEST_F(PhotosFixture, AMeasurementIsReusedForAnHour) {
  refresh(0s);
  EXPECT_EQ(source->fullReads, 1);
  ASSERT_TRUE(model.reports());
  refresh(59min);
  EXPECT_EQ(source->fullReads, 1);
  // The limit itself counts as expired: at 59 minutes the first measurement still serves, at
  // exactly 60 it is taken again.
  refresh(60min);
  EXPECT_EQ(source->fullReads, 2);
  // A clock set back before the last measurement measures at once.
  refresh(30min);
  // The last measurement was at 60 minutes, so its age is now minus 30. A bare "younger than an
  // hour" check would wrongly reuse it.
  EXPECT_EQ(source->fullReads, 3);
  // A new source forgets the measurement and measures again at once.
  model.useSource(source);
  EXPECT_FALSE(model.reports());
  // Only one minute after the measurement at 30, so age alone would not cause this read.
  refresh(31min);
  EXPECT_EQ(source->fullReads, 4);
}

TEST_F(PhotosFixture, OneLibraryMeasuredAgainReplacesOnlyItsReport) {
  source->reports = {{"/a.photoslibrary", R::NotMeasured{}}, {"/b.photoslibrary", R::NoAccess{}}};
  model.measure("/a.photoslibrary");
  drain();
  EXPECT_FALSE(model.reports());  // nothing to replace yet
  refresh(0s);
  source->single = R::Measured{parts(5)};
  model.measure("/b.photoslibrary");
  // This path is in no report, so its answer is dropped: the list keeps two entries, and only the
  // second changes.
  model.measure("/c.photoslibrary");
  drain();
  ASSERT_EQ(model.reports()->size(), 2u);
  EXPECT_EQ((*model.reports())[0].state, R::State{R::NotMeasured{}});
  EXPECT_EQ((*model.reports())[1].state, R::State{R::Measured{parts(5)}});
  EXPECT_EQ(source->fullReads, 1);
}

TEST(PhotosLibraryModelTest, RowsAndSummary) {
  // The sizes 90, 40, 40 and 10 remain after the zeros go; Originals precedes Everything else
  // because the table lists it first.
  const auto rows = PhotosLibraryModel::rows({40, 0, 10, 0, 90, 40});
  std::vector<std::string> titles;
  for (const auto& row : rows) titles.push_back(row.title);
  // Largest first, equal sizes in table order, empty parts left out.
  EXPECT_EQ(titles, (std::vector<std::string>{"Database", "Originals", "Everything else", "Thumbnails and previews"}));
  EXPECT_TRUE(PhotosLibraryModel::rows({}).empty());

  struct Case {
    const char* name;
    std::vector<R::State> states;
    std::string summary;
  };
  // The first sum is 1,000 + 500 + 500 = 2,000, and the unmeasured library beside it changes
  // nothing. In the second, missing access decides the text although it comes last.
  const Case cases[] = {
      {"measured ones add up",
       {R::Measured{parts(1'000)}, R::NotMeasured{}, R::Measured{parts(500, 500)}},
       "Photos library: " + core::Formatters::bytes(2'000.0) + " on this computer"},
      {"no access among not measured",
       {R::NotMeasured{}, R::NoAccess{}},
       "Photos library: Ombrelith can't read its folders to measure it"},
      {"only not measured", {R::NotMeasured{}}, "Photos library: on another drive, not measured yet"},
  };
  for (const auto& c : cases) {
    std::vector<R> reports;
    for (const auto& state : c.states) reports.push_back({"/p" + std::to_string(reports.size()), state});
    EXPECT_EQ(PhotosLibraryModel::summary(reports), c.summary) << c.name;
  }
}

TEST_F(PhotosFixture, CardShowsNamesWhereNeeded) {
  ombrelith::testing::TestFolder folder;
  core::Preferences preferences{folder / "preferences.json"};
  source->reports = {{"/home/ana/Pictures/Photos Library.photoslibrary", R::Measured{parts(0)}}};
  PhotosLibraryCard card(model, preferences);
  card.show();
  drain();
  EXPECT_TRUE(card.detailTexts().isEmpty());  // closed
  card.setExpanded(true);
  EXPECT_EQ(preferences.boolean("storage.photosLibraryExpanded"), true);
  auto texts = card.detailTexts();
  EXPECT_FALSE(texts.contains("Photos Library"));  // one measured library: no name line
  EXPECT_TRUE(texts.contains("This library is empty."));

  source->reports = {{"/media/ana/Old/Archive.photoslibrary", R::NotMeasured{}}};
  // Passing the same source again drops the held reports, so the next show reads the replaced
  // list. A lone library that is not measured does get its name, next to the offer to measure it.
  model.useSource(source);
  card.hide();
  card.show();
  drain();
  texts = card.detailTexts();
  EXPECT_TRUE(texts.contains("Archive"));
  EXPECT_TRUE(texts.contains("Measure"));
}

}  // namespace photos_library_tests
}  // namespace ombrelith::ui
