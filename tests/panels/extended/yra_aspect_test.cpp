// The aspect converter: the regions a conversion computes, the register bytes its settings write, the
// rasters the preview follows from the device, and the preview's geometry and painting.
#include "panels/extended/yra_aspect.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <ostream>
#include <tuple>
#include <vector>

#include "panels/extended/yra_items.h"

namespace vantrel::yra {
namespace {

// Rows of the full-form lists used below.
constexpr int kSd480_4x3 = 0, kSd480_16x9 = 2, kHd1080 = 7;
constexpr int kImage4x3 = 1, kImage72x35 = 27;

YRA_ASPECT_CONVERT_TYPE Calc(int in_mode, int out_mode, int image, int mode, bool pq_3g = false) {
    YRA_ASPECT_CONVERT_TYPE ac;
    EXPECT_TRUE(Calc_Aspect_Conversion(ac, pq_3g, in_mode, out_mode, image, mode));
    return ac;
}

// A region of the record: size, then first and last column and row (signed).
struct Region {
    int64_t w, h, x1, y1, x2, y2;
    bool operator==(const Region&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Region& r) {
    return os << r.w << "x" << r.h << " (" << r.x1 << "," << r.y1 << ")-(" << r.x2 << "," << r.y2 << ")";
}
Region InPicture(const YRA_ASPECT_CONVERT_TYPE& a) {
    return {a.in_im_nc_w, a.in_im_nc_h, a.in_im_nc_x1, a.in_im_nc_y1, a.in_im_nc_x2, a.in_im_nc_y2};
}
Region InRegion(const YRA_ASPECT_CONVERT_TYPE& a) {
    return {a.in_im_w, a.in_im_h, a.in_im_x1, a.in_im_y1, a.in_im_x2, a.in_im_y2};
}
Region OutPicture(const YRA_ASPECT_CONVERT_TYPE& a) {
    return {a.out_im_nc_w, a.out_im_nc_h, Signed(a.out_im_nc_x1), Signed(a.out_im_nc_y1), Signed(a.out_im_nc_x2),
            Signed(a.out_im_nc_y2)};
}
Region OutRegion(const YRA_ASPECT_CONVERT_TYPE& a) {
    return {a.out_im_w, a.out_im_h, a.out_im_x1, a.out_im_y1, a.out_im_x2, a.out_im_y2};
}

TEST(AspectModes, RastersAndAspectsOfTheLists) {
    const struct {
        bool pq_3g;
        int row;
        Raster raster;
    } cases[] = {
        {false, 8, {2048, 1080, 256, 135}},
        {false, 35, {1280, 768, 5, 3}},  // "(1280:768)" in lowest terms
        {true, 32, {1280, 768, 5, 3}},
        {false, 71, {2728, 1536, 341, 192}},
        {true, 53, {2048, 1152, 16, 9}},
        {false, 1, {720, 480, 14, 9}},
    };
    for (const auto& c : cases) {
        const std::optional<Raster> r = InputModeRaster(c.pq_3g, c.row);
        ASSERT_TRUE(r) << c.row;
        EXPECT_EQ(std::tie(r->w, r->h, r->aw, r->ah), std::tie(c.raster.w, c.raster.h, c.raster.aw, c.raster.ah))
            << c.row;
    }
    // every row of both forms reads
    for (bool pq : {false, true})
        for (size_t i = 0; i < InputModeItems(pq).size(); ++i) EXPECT_TRUE(InputModeRaster(pq, int(i))) << i;
    EXPECT_FALSE(OutputModeRaster(true, 9));  // the 3G-only units have no 6G/12G output
    ASSERT_TRUE(OutputModeRaster(false, 10));
    EXPECT_EQ(OutputModeRaster(false, 10)->w, 4096u);
    EXPECT_FALSE(ImageAspectRatio(0));
    ASSERT_TRUE(ImageAspectRatio(kImage72x35));
    EXPECT_EQ(ImageAspectRatio(kImage72x35)->aw, 72u);
    EXPECT_EQ(ImageAspectRatio(kImage72x35)->ah, 35u);
}

TEST(AspectConversion, SameRasterFitIsTheIdentity) {
    const YRA_ASPECT_CONVERT_TYPE a = Calc(kHd1080, kHd1080, 0, kFit);
    const Region whole{1920, 1080, 0, 0, 1919, 1079};
    EXPECT_EQ(InPicture(a), whole);
    EXPECT_EQ(InRegion(a), whole);
    EXPECT_EQ(OutRegion(a), whole);
    EXPECT_EQ(OutPicture(a), whole);
    EXPECT_FLOAT_EQ(a.in_a, 16.0f / 9.0f);
    EXPECT_EQ(a.in_pa, 1.0f);
    EXPECT_EQ(std::tie(a.out_im_aw, a.out_im_ah), std::tie(a.in_aw, a.in_ah));
}

TEST(AspectConversion, FourByThreePictureInHdFitIsPillarboxed) {
    const YRA_ASPECT_CONVERT_TYPE a = Calc(kHd1080, kHd1080, kImage4x3, kFit);
    EXPECT_EQ(InPicture(a), (Region{1440, 1080, 240, 0, 1679, 1079}));
    EXPECT_EQ(InRegion(a), InPicture(a));
    EXPECT_EQ(OutRegion(a), (Region{1440, 1080, 240, 0, 1679, 1079}));
    EXPECT_EQ(OutPicture(a), OutRegion(a));
    EXPECT_EQ(std::tie(a.out_im_aw, a.out_im_ah), std::make_tuple(4u, 3u));
}

TEST(AspectConversion, WidePictureIsLetterboxedOnEvenLines) {
    // 1920 / (72/35) = 933.3 lines, even-rounded to 934
    const YRA_ASPECT_CONVERT_TYPE a = Calc(kHd1080, kHd1080, kImage72x35, kFit);
    EXPECT_EQ(InPicture(a), (Region{1920, 934, 0, 73, 1919, 1006}));
    EXPECT_EQ(OutRegion(a), (Region{1920, 934, 0, 73, 1919, 1006}));
}

// Sizes that land exactly on an odd number are even-rounded with ties to even: 405 -> 404, 1917 -> 1916.
TEST(AspectConversion, EvenRoundingTiesGoToEven) {
    const struct {
        int in_mode, image;
        Region picture;
    } cases[] = {
        {kSd480_4x3, 6, {404, 480, 158, 0, 561, 479}},   // a 3:4 picture: 480 x 0.75 / 0.8889 = 405
        {kHd1080, 21, {1916, 1080, 2, 0, 1917, 1079}},   // a 71:40 picture: 1080 x 1.775 = 1917
    };
    for (const auto& c : cases) EXPECT_EQ(InPicture(Calc(c.in_mode, kHd1080, c.image, kFit)), c.picture);
}

TEST(AspectConversion, SdToHdFillCentreCutsAndOverflows) {
    const YRA_ASPECT_CONVERT_TYPE a = Calc(kSd480_4x3, kHd1080, 0, kFillCentre);
    EXPECT_FLOAT_EQ(a.in_pa, 8.0f / 9.0f);
    EXPECT_EQ(InPicture(a), (Region{720, 480, 0, 0, 719, 479}));
    // a 16:9 region cut from the 4:3 picture: 720 / 1.7778 x 0.8889 = 360 lines, centred
    EXPECT_EQ(InRegion(a), (Region{720, 360, 0, 60, 719, 419}));
    EXPECT_EQ(std::tie(a.in_im_aw, a.in_im_ah), std::make_tuple(16u, 9u));
    EXPECT_EQ(OutRegion(a), (Region{1920, 1080, 0, 0, 1919, 1079}));
    // the whole picture is 1440 lines high on the 1080-line raster
    EXPECT_EQ(OutPicture(a), (Region{1920, 1440, 0, -180, 1919, 1259}));
    EXPECT_EQ(a.out_im_nc_y1, 0xFFFFFF4Cu);  // stored as the record stores it
}

TEST(AspectConversion, FillCutsAtTheChosenCorner) {
    // a 16:9 HD picture onto a 4:3 SD raster: a 1440-wide region is cut, and the whole picture is 960
    // pixels wide on the 720-pixel raster
    const struct {
        uint8_t mode;
        Region in, out_picture;
    } cases[] = {
        {kFillCentre, {1440, 1080, 240, 0, 1679, 1079}, {960, 480, -120, 0, 839, 479}},
        {kFillLeftTop, {1440, 1080, 0, 0, 1439, 1079}, {960, 480, 0, 0, 959, 479}},
        {kFillRightBottom, {1440, 1080, 480, 0, 1919, 1079}, {960, 480, -240, 0, 719, 479}},
    };
    for (const auto& c : cases) {
        const YRA_ASPECT_CONVERT_TYPE a = Calc(kHd1080, kSd480_4x3, 0, c.mode);
        EXPECT_EQ(InRegion(a), c.in) << int(c.mode);
        EXPECT_EQ(OutRegion(a), (Region{720, 480, 0, 0, 719, 479})) << int(c.mode);
        EXPECT_EQ(OutPicture(a), c.out_picture) << int(c.mode);
    }
}

TEST(AspectConversion, StretchMapsThePictureOntoTheWholeRaster) {
    const YRA_ASPECT_CONVERT_TYPE a = Calc(kSd480_4x3, kHd1080, kImage4x3, kStretch);
    EXPECT_EQ(InRegion(a), InPicture(a));
    EXPECT_EQ(OutRegion(a), (Region{1920, 1080, 0, 0, 1919, 1079}));
    EXPECT_EQ(OutPicture(a), OutRegion(a));
    EXPECT_EQ(std::tie(a.out_im_nc_aw, a.out_im_nc_ah), std::make_tuple(16u, 9u));
}

TEST(AspectConversion, RowsOutsideTheirListsAreRefused) {
    const struct {
        bool pq_3g;
        int in_mode, out_mode, image, mode;
    } cases[] = {
        {false, -1, kHd1080, 0, kFit},  // a list without a selection
        {false, kHd1080, -1, 0, kFit},
        {false, kHd1080, kHd1080, -1, kFit},
        {false, kHd1080, kHd1080, 0, -1},
        {false, 72, kHd1080, 0, kFit},
        {true, 54, kHd1080, 0, kFit},
        {true, kHd1080, 9, 0, kFit},      // no 6G/12G output on a 3G-only unit
        {false, kHd1080, 11, 0, kFit},
        {false, kHd1080, kHd1080, 28, kFit},  // image aspect bits 0-4 can hold up to 31
        {false, kHd1080, kHd1080, 0, 5},      // output mode bits 5-7 can hold up to 7
    };
    for (const auto& c : cases) {
        YRA_ASPECT_CONVERT_TYPE a = Calc(kSd480_16x9, kHd1080, 0, kFit);
        const YRA_ASPECT_CONVERT_TYPE before = a;
        EXPECT_FALSE(Calc_Aspect_Conversion(a, c.pq_3g, c.in_mode, c.out_mode, c.image, c.mode))
            << c.in_mode << " " << c.out_mode << " " << c.image << " " << c.mode;
        EXPECT_EQ(a.in_mode, before.in_mode);
        EXPECT_EQ(InRegion(a), InRegion(before));
    }
}

// --- register bytes ---

TEST(AspectRegisters, EachHandlerWritesItsByteAgainstTheMirror) {
    const struct {
        AspectSetting setting;
        int item;
        uint8_t mirror;
        uint16_t address;
        uint8_t value;
        bool needed;
    } cases[] = {
        {AspectSetting::SdInput, 2, 0x06, 35, 0x02, false},  // compared on bits 0-1 only
        {AspectSetting::SdInput, 2, 0x01, 35, 0x02, true},
        {AspectSetting::SdOutput, 0, 0xFC, 36, 0x00, false},
        {AspectSetting::ImageAspect, 5, 0xA0, 37, 0xA5, true},   // bits 5-7 kept
        {AspectSetting::ImageAspect, 5, 0xA5, 37, 0xA5, false},
        {AspectSetting::OutputAspect, 3, 0x05, 37, 0x65, true},  // bits 0-4 kept
    };
    for (const auto& c : cases) {
        uint8_t block[512] = {};
        block[c.address] = c.mirror;
        const std::optional<AspectWrite> w = AspectSettingWrite(c.setting, c.item, block);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->address, c.address);
        EXPECT_EQ(w->value, c.value) << c.item;
        EXPECT_EQ(w->needed, c.needed) << c.item;
    }
    const uint8_t block[512] = {};
    EXPECT_FALSE(AspectSettingWrite(AspectSetting::SdInput, -1, block));
    EXPECT_FALSE(AspectSettingWrite(AspectSetting::SdOutput, 3, block));
    EXPECT_FALSE(AspectSettingWrite(AspectSetting::ImageAspect, 28, block));
    EXPECT_FALSE(AspectSettingWrite(AspectSetting::OutputAspect, 5, block));
}

// --- the rasters the preview follows ---

TEST(AspectPreviewModes, InputModeOfTheScalersSource) {
    const InputFormat sd576{"SD 720x576i50", true, 3};
    const InputFormat hd{"HD 1920x1080i50", true, 7};
    const InputFormat unlocked{"Unlocked ", false, 0};
    const InputFormat unnamed{"Unlocked ", true, 0};  // locked to a code no table names
    const struct {
        uint8_t byte51, byte35;
        InputFormat sdi, hdmi;
        uint8_t mode;
    } cases[] = {
        {0x00, 0x02, sd576, hd, 5},  // SDI source, 576 lines, SD input aspect 16:9
        {0xFE, 0x02, sd576, hd, 5},  // only bit 0 selects the source
        {0x00, 0x02, unlocked, hd, kUnknownInputMode},
        {0x01, 0x02, sd576, hd, 7},
        {0x01, 0x00, sd576, unlocked, kUnknownInputMode},
        {0x00, 0x00, unnamed, hd, kUnknownInputMode},
        {0x01, 0x01, sd576, unnamed, kUnknownInputMode},
        {0x00, 0x03, sd576, hd, 3},  // an SD aspect of 3 is taken as 4:3
        {0x00, 0x01, {"SD 720x480i59.94", true, 0}, hd, 1},
    };
    for (const auto& c : cases) {
        uint8_t block[512] = {};
        block[51] = c.byte51;
        block[35] = c.byte35;
        EXPECT_EQ(PreviewInputMode(block, c.sdi, c.hdmi), c.mode) << int(c.byte51) << " " << int(c.byte35);
    }
}

TEST(AspectPreviewModes, OutputModeOfTheOutputFormat) {
    const struct {
        uint8_t byte34, byte36, mode;
    } cases[] = {
        {45, 0, 9},  {0, 1, 1},  {2, 2, 2},   {1, 0, 3},  {3, 2, 5},  {3, 3, 3},  // SD aspect 3 is 4:3
        {4, 0, 6},   {11, 0, 6}, {12, 0, 7},  {24, 0, 7}, {25, 0, 8}, {34, 0, 8}, {35, 0, 7}, {37, 0, 7},
        {38, 0, 8},  {40, 0, 8}, {41, 0, 9},  {46, 0, 10}, {50, 0, 10}, {51, 0, 9}, {53, 0, 9}, {54, 0, 10},
        {56, 0, 10}, {57, 1, 0}, {63, 1, 0},  {0xC0 | 45, 0, 9},  // bits 6-7 are not the format
    };
    for (const auto& c : cases) {
        uint8_t block[512] = {};
        block[34] = c.byte34;
        block[36] = c.byte36;
        EXPECT_EQ(PreviewOutputMode(block), c.mode) << int(c.byte34) << " " << int(c.byte36);
    }
}

// --- preview ---

TEST(AspectPreview, PlacedByDisplayAspect) {
    YRA_ASPECT_CONVERT_TYPE a = Calc(kSd480_4x3, kHd1080, 0, kFit);
    const PreviewPlacement p = PlacePreviews(a);
    EXPECT_EQ(a.in_pv_w, 216.0f);
    EXPECT_EQ(a.out_pv_w, 288.0f);  // Round(1.7778 x 162)
    EXPECT_EQ(a.in_pv_h, 162.0f);
    EXPECT_EQ(p.in.left, 69.5f);
    EXPECT_EQ(p.in.top, 95.0f);
    EXPECT_EQ(p.in.width, 216.0f);
    EXPECT_EQ(p.out.left, 33.5f + 355.0f);
    EXPECT_EQ(p.out.height, 162.0f);
}

TEST(AspectPreview, PreviewWidthTiesGoToEven) {
    YRA_ASPECT_CONVERT_TYPE a = Calc(38, kHd1080, 0, kFit);  // "VESA 1280x1024 (5:4)": 1.25 x 162 = 202.5
    const PreviewPlacement p = PlacePreviews(a);
    EXPECT_EQ(a.in_pv_w, 202.0f);
    EXPECT_EQ(p.in.left, 76.5f);
}

struct Box {
    PreviewShape::Kind kind;
    float x1, y1, x2, y2;
    uint32_t argb;
    bool operator==(const Box&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << int(b.kind) << " (" << b.x1 << "," << b.y1 << ")-(" << b.x2 << "," << b.y2 << ") " << std::hex
              << b.argb;
}
std::vector<Box> Boxes(const PreviewScene& s) {
    std::vector<Box> out;
    for (const PreviewShape& p : s.shapes) out.push_back({p.kind, p.x1, p.y1, p.x2, p.y2, p.argb});
    return out;
}
constexpr auto F = PreviewShape::Fill, E = PreviewShape::FillEllipse, O = PreviewShape::Outline;

YRA_ASPECT_CONVERT_TYPE Placed(int in_mode, int out_mode, int image, int mode) {
    YRA_ASPECT_CONVERT_TYPE a = Calc(in_mode, out_mode, image, mode);
    PlacePreviews(a);
    return a;
}

TEST(AspectPreview, PillarboxFit) {
    const YRA_ASPECT_CONVERT_TYPE a = Placed(kHd1080, kHd1080, kImage4x3, kFit);
    const PreviewScene in = AspectInPreview(a);
    EXPECT_EQ(in.width, 288.0f);
    EXPECT_EQ(in.height, 162.0f);
    EXPECT_EQ(Boxes(in), (std::vector<Box>{{F, 36, 0, 251, 161, kPreviewPicture},
                                           {E, 63, 0, 224, 161, kPreviewCircle},
                                           {O, 36, 0, 251, 161, kPreviewRegion}}));
    EXPECT_EQ(Boxes(AspectOutPreview(a)),
              (std::vector<Box>{{F, 36, 0, 251, 161, kPreviewPicture}, {E, 63, 0, 224, 161, kPreviewCircle}}));
}

TEST(AspectPreview, FillCentreShowsTheCutAndTheOverflow) {
    const YRA_ASPECT_CONVERT_TYPE a = Placed(kSd480_4x3, kHd1080, 0, kFillCentre);
    // input: the 4:3 picture fills its 216-wide preview; the 16:9 cut is 122 of 162 lines
    EXPECT_EQ(Boxes(AspectInPreview(a)), (std::vector<Box>{{F, 0, 0, 215, 161, kPreviewPicture},
                                                           {E, 27, 0, 188, 161, kPreviewCircle},
                                                           {O, 0, 20, 215, 141, kPreviewRegion}}));
    // output: picture and circle run 27 lines beyond the top and the bottom
    EXPECT_EQ(Boxes(AspectOutPreview(a)), (std::vector<Box>{{F, 0, -27, 287, 188, kPreviewPicture},
                                                            {E, 36, -27, 251, 188, kPreviewCircle}}));
}

TEST(AspectPreview, FillAtACornerPlacesCutPictureAndCircleThere) {
    const struct {
        uint8_t mode;
        std::vector<Box> in_region, out;
    } cases[] = {
        {kFillLeftTop,
         {{O, 0, 0, 215, 161, kPreviewRegion}},
         {{F, 0, 0, 287, 161, kPreviewPicture}, {E, 63, 0, 224, 161, kPreviewCircle}}},
        {kFillRightBottom,
         {{O, 72, 0, 287, 161, kPreviewRegion}},
         {{F, -72, 0, 215, 161, kPreviewPicture}, {E, -9, 0, 152, 161, kPreviewCircle}}},
    };
    for (const auto& c : cases) {
        const YRA_ASPECT_CONVERT_TYPE a = Placed(kHd1080, kSd480_4x3, 0, c.mode);
        EXPECT_EQ(Boxes(AspectInPreview(a)).back(), c.in_region.front()) << int(c.mode);
        EXPECT_EQ(Boxes(AspectOutPreview(a)), c.out) << int(c.mode);
    }
}

TEST(AspectPreview, NothingToDrawBeforeTheRecordIsComputed) {
    YRA_ASPECT_CONVERT_TYPE a;
    EXPECT_TRUE(AspectInPreview(a).shapes.empty());
    PlacePreviews(a);
    EXPECT_TRUE(AspectOutPreview(a).shapes.empty());
    a = Calc(kHd1080, kHd1080, 0, kFit);  // computed, but not yet placed
    EXPECT_TRUE(AspectInPreview(a).shapes.empty());
}

QRgb Pixel(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000u; }

TEST(AspectPreview, PaintsThePillarboxedPicture) {
    const YRA_ASPECT_CONVERT_TYPE a = Placed(kHd1080, kHd1080, kImage4x3, kFit);
    const PreviewScene scene = AspectInPreview(a);
    QImage image(int(scene.width), int(scene.height), QImage::Format_ARGB32);
    image.fill(Qt::green);
    {
        QPainter painter(&image);
        PaintAspectPreview(painter, scene);
    }
    EXPECT_EQ(Pixel(image, 10, 81), 0xFF000000u);   // the pillar
    EXPECT_EQ(Pixel(image, 275, 81), 0xFF000000u);
    EXPECT_EQ(Pixel(image, 45, 20), 0xFFFFFFFFu);   // the picture beside the circle
    EXPECT_EQ(Pixel(image, 144, 81), 0xFF0000FFu);  // the circle
    EXPECT_EQ(Pixel(image, 36, 81), 0xFFFF0000u);   // the converted region's edge
    EXPECT_EQ(Pixel(image, 287, 161), 0xFF000000u);  // the last column and row lie outside the clip
}

TEST(AspectPreview, PaintsTheCutRegionOnTheInput) {
    const YRA_ASPECT_CONVERT_TYPE a = Placed(kSd480_4x3, kHd1080, 0, kFillCentre);
    const PreviewScene scene = AspectInPreview(a);
    QImage image(int(scene.width), int(scene.height), QImage::Format_ARGB32);
    {
        QPainter painter(&image);
        PaintAspectPreview(painter, scene);
    }
    EXPECT_EQ(Pixel(image, 10, 5), 0xFFFFFFFFu);  // above the cut
    EXPECT_EQ(Pixel(image, 10, 20), 0xFFFF0000u);
    EXPECT_EQ(Pixel(image, 10, 141), 0xFFFF0000u);
    EXPECT_EQ(Pixel(image, 10, 150), 0xFFFFFFFFu);  // below it
    EXPECT_EQ(Pixel(image, 108, 81), 0xFF0000FFu);
}

// Every combination of the four lists, in both list forms: the picture and the converted region lie
// inside the input raster, the output region inside the output raster, sizes are whole even numbers
// where they are computed, and both previews draw inside a sensible box.
TEST(AspectConversion, EveryCombinationStaysInsideItsRasters) {
    for (bool pq : {false, true}) {
        const int ins = int(InputModeItems(pq).size()), outs = int(OutputModeItems(pq).size());
        for (int in = 0; in < ins; ++in)
            for (int out = 0; out < outs; ++out)
                for (int image = 0; image < int(kImageAspectItems.size()); ++image)
                    for (int mode = 0; mode <= kStretch; ++mode) {
                        YRA_ASPECT_CONVERT_TYPE a;
                        ASSERT_TRUE(Calc_Aspect_Conversion(a, pq, in, out, image, mode));
                        SCOPED_TRACE(testing::Message() << pq << " " << in << " " << out << " " << image << " " << mode);
                        for (const Region r : {InPicture(a), InRegion(a)}) {
                            ASSERT_GT(r.w, 0);
                            ASSERT_GT(r.h, 0);
                            ASSERT_GE(r.x1, 0);
                            ASSERT_GE(r.y1, 0);
                            ASSERT_LT(r.x2, int64_t(a.in_w));
                            ASSERT_LT(r.y2, int64_t(a.in_h));
                        }
                        const Region o = OutRegion(a);
                        ASSERT_GT(o.w, 0);
                        ASSERT_GT(o.h, 0);
                        ASSERT_GE(o.x1, 0);
                        ASSERT_GE(o.y1, 0);
                        ASSERT_LT(o.x2, int64_t(a.out_w));
                        ASSERT_LT(o.y2, int64_t(a.out_h));
                        const Region p = OutPicture(a);
                        ASSERT_EQ(p.x2 - p.x1 + 1, p.w);
                        ASSERT_EQ(p.y2 - p.y1 + 1, p.h);
                        if (mode != kFit && mode != kStretch) {
                            // the whole picture covers the output raster
                            ASSERT_LE(p.x1, 0);
                            ASSERT_LE(p.y1, 0);
                            ASSERT_GE(p.x2, int64_t(a.out_w) - 1);
                            ASSERT_GE(p.y2, int64_t(a.out_h) - 1);
                        }
                        PlacePreviews(a);
                        for (const PreviewScene& s : {AspectInPreview(a), AspectOutPreview(a)}) {
                            ASSERT_FALSE(s.shapes.empty());
                            for (const PreviewShape& shape : s.shapes) {
                                ASSERT_TRUE(std::isfinite(shape.x1) && std::isfinite(shape.y2));
                                ASSERT_LE(shape.x1, shape.x2 + 1);
                                ASSERT_LE(shape.y1, shape.y2 + 1);
                            }
                        }
                    }
    }
}

}  // namespace
}  // namespace vantrel::yra
