#include "firmware/unit_images.h"

#include <optional>

namespace vantrel {

namespace {

enum class Part { Fpga, Mcu };

ImageRead ReadImage(Part part, ImageSource* images, std::string_view serial, bool from_build_output,
                    LinkStatus& status, FirmwareImage& image) {
    if (!images) {
        const std::string text = "No firmware images: the link was given no image source";
        if (status.StatusText() != text) status.SetStatusText(text);
        status.Checkpoint();
        return ImageRead::Failed;
    }
    const std::optional<UnitFirmware> unit = images->FirmwareOf(serial);
    if (!unit || (part == Part::Mcu && !unit->has_mcu)) return ImageRead::NotApplicable;
    const bool read = part == Part::Fpga ? images->FpgaImage(*unit, from_build_output, image, status)
                                         : images->McuImage(*unit, from_build_output, image, status);
    return read ? ImageRead::Read : ImageRead::Failed;
}

}  // namespace

ImageRead ReadFpgaImage(ImageSource* images, std::string_view serial, bool from_build_output, LinkStatus& status,
                        FirmwareImage& image) {
    return ReadImage(Part::Fpga, images, serial, from_build_output, status, image);
}

ImageRead ReadMcuImage(ImageSource* images, std::string_view serial, bool from_build_output, LinkStatus& status,
                       FirmwareImage& image) {
    return ReadImage(Part::Mcu, images, serial, from_build_output, status, image);
}

}  // namespace vantrel
