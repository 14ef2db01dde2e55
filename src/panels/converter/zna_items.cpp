#include "panels/converter/zna_items.h"

namespace vantrel::zna {

const std::array<std::string_view, 25> kOverlayColourItems = {
    "None",
    "Black (Transparent 50%)",
    "Blue (Transparent 50%)",
    "Green (Transparent 50%)",
    "Cyan (Transparent 50%)",
    "Red (Transparent 50%)",
    "Magenta (Transparent 50%)",
    "Yellow (Transparent 50%)",
    "White (Transparent 50%)",
    "Black (Transparent 25%)",
    "Blue (Transparent 25%)",
    "Green (Transparent 25%)",
    "Cyan (Transparent 25%)",
    "Red (Transparent 25%)",
    "Magenta (Transparent 25%)",
    "Yellow (Transparent 25%)",
    "White (Transparent 25%)",
    "Black (Transparent 0%)",
    "Blue (Transparent 0%)",
    "Green (Transparent 0%)",
    "Cyan (Transparent 0%)",
    "Red (Transparent 0%)",
    "Magenta (Transparent 0%)",
    "Yellow (Transparent 0%)",
    "White (Transparent 0%)",
};

const std::array<std::string_view, 8> kPlainColourItems = {"Black", "Blue",    "Green",  "Cyan",
                                                           "Red",   "Magenta", "Yellow", "White"};

const std::array<std::string_view, 8> kTimeItems = {"5 seconds", "15 seconds", "30 seconds", "1 minute",
                                                    "5 minutes", "10 minutes", "30 minutes", "NEVER"};

const std::array<std::string_view, 9> kAudioPairItems = {
    "Group 1, Pair 1", "Group 1, Pair 2", "Group 2, Pair 1",
    "Group 2, Pair 2", "Group 3, Pair 1", "Group 3, Pair 2",
    "Group 4, Pair 1", "Group 4, Pair 2", "Off"};

const std::array<std::string_view, 3> kOutputSourceItems = {"SDI IN", "HDMI IN", "Scaler/TPG"};

const std::array<std::string_view, 7> kHdmiOutputTypeItems = {
    "DVI RGB 4:4:4, No audio passed",
    "HDMI RGB 4:4:4, 2 Audio channels passed",
    "HDMI YCbCr 4:4:4, 2 Audio channels passed",
    "HDMI YCbCr 4:2:2, 2 Audio channels passed",
    "HDMI RGB 4:4:4, 8 Audio channels passed",
    "HDMI YCbCr 4:4:4, 8 Audio channels passed",
    "HDMI YCbCr 4:2:2, 8 Audio channels passed",
};

const std::array<std::string_view, 2> kScalerSourceItems = {"SDI IN", "HDMI IN"};
const std::array<std::string_view, 4> kScalerRefItems = {"Source", "Free Run", "SDI IN", "HDMI IN"};
const std::array<std::string_view, 4> kOverlayTargetItems = {"SDI IN", "HDMI IN", "Scaler/TPG", "None"};
const std::array<std::string_view, 2> kLevel3GItems = {"A", "B"};
const std::array<std::string_view, 4> kKjOutputItems = {"Auto Select", "SDI to HDMI / HDMI to SDI",
                                                        "SDI to HDMI and SDI", "HDMI to HDMI and SDI"};

const std::array<std::string_view, 28> kOutputFormatItems = {
    "SD 720x480i59.94",     "SD 720x576i50",      "ED 720x480p59.94",   "ED 720x576p50",
    "HD 1920x1080i60",      "HD 1920x1080i59.94", "HD 1920x1080i50",    "HD 1920x1080psf30",
    "HD 1920x1080psf29.97", "HD 1920x1080psf25",  "HD 1920x1080psf24",  "HD 1920x1080psf23.98",
    "HD 1920x1080p30",      "HD 1920x1080p29.97", "HD 1920x1080p25",    "HD 1920x1080p24",
    "HD 1920x1080p23.98",   "HD 1280x720p60",     "HD 1280x720p59.94",  "HD 1280x720p50",
    "HD 1280x720p30",       "HD 1280x720p29.97",  "HD 1280x720p25",     "HD 1280x720p24",
    "HD 1280x720p23.98",    "3G 1920x1080p60",    "3G 1920x1080p59.94", "3G 1920x1080p50",
};

const std::array<std::string_view, 31> kSdToSdAspectItems = {
    "1. ANAMORPHIC (IN and OUT have same aspect)",
    "2. IN=16:9 FS,OUT=14:9 with 16:9 LB",
    "3. IN=16:9 FS,OUT=4:3 with 16:9 LB",
    "4. IN=16:9 FS,OUT=14:9 with 16:9 CC",
    "5. IN=16:9 FS,OUT=4:3 with 16:9 CC",
    "6. IN=16:9 with 14:9 PB,OUT=4:3 with 14:9 LB",
    "7. IN=16:9 with 14:9 PB,OUT=4:3 with 14:9 CC",
    "8. IN=16:9 with 14:9 PB,OUT=16:9 with 14:9 ZM",
    "9. IN=16:9 with 4:3 PB,OUT=14:9 with 4:3 PB",
    "10. IN=16:9 with 4:3 PB,OUT=16:9 with 4:3 ZM",
    "11. IN=16:9 with 4:3 PB,OUT=14:9 with 4:3 ZM",
    "12. IN=14:9 FS,OUT=16:9 with 14:9 PB",
    "13. IN=14:9 FS,OUT=4:3 with 14:9 LB",
    "14. IN=14:9 FS,OUT=4:3 with 14:9 CC",
    "15. IN=14:9 FS,OUT=16:9 with 14:9 ZM",
    "16. IN=14:9 with 4:3 PB,OUT=16:9 with 4:3 PB",
    "17. IN=14:9 with 4:3 PB,OUT=16:9 with 4:3 ZM",
    "18. IN=14:9 with 4:3 PB,OUT=14:9 with 4:3 ZM",
    "19. IN=14:9 with 16:9 LB,OUT=4:3 with 16:9 LB",
    "20. IN=14:9 with 16:9 LB,OUT=14:9 with 16:9 CC",
    "21. IN=14:9 with 16:9 LB,OUT=4:3 with 16:9 CC",
    "22. IN=4:3 FS,OUT=16:9 with 4:3 PB",
    "23. IN=4:3 FS,OUT=14:9 with 4:3 PB",
    "24. IN=4:3 FS,OUT=16:9 with 4:3 ZM",
    "25. IN=4:3 FS,OUT=14:9 with 4:3 ZM",
    "26. IN=4:3 with 16:9 LB,OUT=14:9 with 16:9 LB",
    "27. IN=4:3 with 16:9 LB,OUT=14:9 with 16:9 CC",
    "28. IN=4:3 with 16:9 LB,OUT=4:3 with 16:9 CC",
    "29. IN=4:3 with 14:9 LB,OUT=16:9 with 14:9 PB",
    "30. IN=4:3 with 14:9 LB,OUT=4:3 with 14:9 CC",
    "31. IN=4:3 with 14:9 LB,OUT=16:9 with 14:9 ZM",
};

const std::array<std::string_view, 11> kSdToHdAspectItems = {
    "1. ANAMORPHIC (IN and OUT have same aspect)",
    "2. IN=16:9 with 14:9 PB,OUT=16:9 with 14:9 ZM",
    "3. IN=16:9 with 4:3 PB,OUT=16:9 with 4:3 ZM",
    "4. IN=14:9 FS,OUT=16:9 with 14:9 PB",
    "5. IN=14:9 FS,OUT=16:9 with 14:9 ZM",
    "6. IN=14:9 with 4:3 PB,OUT=16:9 with 4:3 PB",
    "7. IN=14:9 with 4:3 PB,OUT=16:9 with 4:3 ZM",
    "8. IN=4:3 FS,OUT=16:9 with 4:3 PB",
    "9. IN=4:3 FS,OUT=16:9 with 4:3 ZM",
    "10. IN=4:3 with 14:9 LB,OUT=16:9 with 14:9 PB",
    "11. IN=4:3 with 14:9 LB,OUT=16:9 with 14:9 ZM",
};

const std::array<std::string_view, 3> kHdToHdAspectItems = {
    "1. ANAMORPHIC (IN and OUT have same aspect)",
    "2. IN=16:9 with 14:9 PB,OUT=16:9 with 14:9 ZM",
    "3. IN=16:9 with 4:3 PB,OUT=16:9 with 4:3 ZM",
};

const std::array<std::string_view, 5> kFilteringItems = {"Auto", "None", "Low", "Medium", "High"};

const std::array<std::string_view, 54> kTestPatternItems = {
    "1. SMPTE HD Bars",
    "2. Bars 100/0/100/0",
    "3. Bars 100/0/75/0",
    "4. Bars 75/0/75/0",
    "5. Bars 100% & Red",
    "6. SMPTE EG 1 Bars",
    "7. Path Equalizer & PLL",
    "8. Square on 4:3 Monitor",
    "9. Square on 16:9 Monitor",
    "10. 5 Step Y Staircase",
    "11. 5 Step UV Staircase",
    "12. Y Sweep",
    "13. UV Sweep",
    "14. Y Multiburst",
    "15. UV Multiburst",
    "16. Y Ramp",
    "17. UV Ramp",
    "18. Pluge",
    "19. Convergence",
    "20. Tartan Bars",
    "21. 1 Field in 8 White",
    "22. White 100%",
    "23. White 75%",
    "24. Black",
    "25. Red",
    "26. Yellow",
    "27. Green",
    "28. Blue",
    "29. Magenta",
    "30. Cyan",
    "31. Zone Plate Y Static X Low",
    "32. Zone Plate Y Static X High",
    "33. Zone Plate Y Static Y",
    "34. Zone Plate Y Moving Left X",
    "35. Zone Plate Y Moving Right X",
    "36. Zone Plate Y Moving Up Y",
    "37. Zone Plate Y Moving Down Y",
    "38. Zone Plate Y Moving Up XY",
    "39. Zone Plate Y Moving Down XY",
    "40. Zone Plate Y Static C",
    "41. Zone Plate Y Moving In C",
    "42. Zone Plate Y Moving Out C",
    "43. Zone Plate UV Static X Low",
    "44. Zone Plate UV Static X High",
    "45. Zone Plate UV Static Y",
    "46. Zone Plate UV Moving Left X",
    "47. Zone Plate UV Moving Right X",
    "48. Zone Plate UV Moving Up Y",
    "49. Zone Plate UV Moving Down Y",
    "50. Zone Plate UV Moving Up XY",
    "51. Zone Plate UV Moving Down XY",
    "52. Zone Plate UV Static Circular",
    "53. Zone Plate UV Moving In Circular",
    "54. Zone Plate UV Moving Out Circular",
};

// The last item carries two blanks after the second "=" in the firmware's own text.
const std::array<std::string_view, 4> kTestAudioItems = {
    "Off", "1kHz Tone", "1kHz Tone / 500Hz Tone / 1kHz Broken Tone / 500Hz Broken Tone",
    "Left = 1kHz Tone, Right =  1kHz Broken Tone"};

const std::array<std::string_view, 2> kMeterStyleItems = {"Vertical Bars", "Horizonal Bars"};
const std::array<std::string_view, 3> kMeterCombinationItems = {"Bar and Float", "Bar only", "Float only"};
const std::array<std::string_view, 3> kMeterTransparencyItems = {"0%", "25%", "50%"};
const std::array<std::string_view, 7> kBarScaleItems = {
    "AES/EBU",        "VU", "Extended VU", "BBC PPM (IEC 2a)", "EBU PPM (IEC 2b)", "DIN PPM (IEC 1a)",
    "NORDIC (IEC 1b)"};
const std::array<std::string_view, 3> kBallisticsItems = {"VU", "IEC1", "IEC2"};
const std::array<std::string_view, 3> kReferenceLevelItems = {"-20 dBFS", "-18 dBFS", "-15 dBFS"};

const std::array<std::string_view, 3> kGraticuleTypeCaptions = {"Anamorphic", "16:9 LB a 4:3",
                                                                "4:3 PB on 16:9"};
const std::array<std::string_view, 3> kInputFormatOverlayItems = {
    "Off", "Show only for 20 seconds after lock", "Show Always"};

}  // namespace vantrel::zna
