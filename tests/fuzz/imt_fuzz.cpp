// IMS/IMT page records: the probe, the canvas and the thumbnail over the input, whose records point into
// the input itself as their data; every object's readers are read to their end.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "compactpdf/rst/formats/RstFormatServices.h"
#include "compactpdf/rst/formats/RstReadIMTThumb.h"
#include "compactpdf/rst/formats/RstReadIMTToMRCCanvas.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/mrc/RstMRCCanvas.h"
#include "tests/fuzz/RasterFuzzSupport.h"

namespace {

class DrainObjects : public RstMRCCanvas::ObjectVisitor {
public:
    int32_t visit_unmasked_image(RstMRCCanvas::UnmaskedImage& object) override {
        return drain(object.image());
    }
    int32_t visit_masked_image(RstMRCCanvas::MaskedImage& object) override {
        drain(object.mask());
        return drain(object.image());
    }
    int32_t visit_masked_color(RstMRCCanvas::MaskedColor& object) override { return drain(object.mask()); }

private:
    static int32_t drain(RstRead* reader) {
        RstRootPtr hold(reader);
        sdfuzz::drain(reader);
        return 1;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RstFormatServices::install();
    ByteArrayInputStorage records(data, static_cast<int32_t>(size));
    ByteArrayInputStorage pixels(data, static_cast<int32_t>(size));
    try {
        std::unique_ptr<RstMRCCanvas> canvas(RstReadIMTToMRCCanvas::create(&records, &pixels, nullptr));
        if (canvas) {
            DrainObjects visitor;
            for (RstMRCCanvas::MRCObject* object : canvas->objects)
                object->accept(visitor);
        }
    } catch (const RstStatus&) {
    }
    records.rewind();
    try {
        RstRootPtr thumb(RstReadIMTThumb::create(&records, &pixels, nullptr));
        sdfuzz::drain(thumb.get_as<RstRead>());
    } catch (const RstStatus&) {
    }
    return 0;
}
