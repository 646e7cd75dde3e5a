#include "netsource/ui/ScanSettings.h"

ScanSettings ScanSettings::FileDefaults() {
    ScanSettings s;
    s.InputMediumCustomWidth = 100;
    s.InputMediumCustomHeight = 100;
    s.ImageMode = 2;
    s.Photographs = -1;
    s.MagnificationFixed = 1;
    s.MagnificationZoom = 100;
    s.MagnificationAuto = 3;
    s.EdgeErase = 2;
    return s;
}

const std::array<ScanSettings::Field, 26>& ScanSettings::Fields() {
    using S = ScanSettings;
    static const std::array<Field, 26> fields = {{
        {"PaperPlace", &S::PaperPlace, nullptr},
        {"ColorMode", &S::ColorMode, nullptr},
        {"Resolution", &S::Resolution, nullptr},
        {"InputMediumSize", &S::InputMediumSize, nullptr},
        {"InputMediumCustomWidth", nullptr, &S::InputMediumCustomWidth},
        {"InputMediumCustomHeight", nullptr, &S::InputMediumCustomHeight},
        {"ScanFace", &S::ScanFace, nullptr},
        {"InputMediumMix", &S::InputMediumMix, nullptr},
        {"Brightness", &S::Brightness, nullptr},
        {"Contrast", &S::Contrast, nullptr},
        {"Saturation", &S::Saturation, nullptr},
        {"Sharpness", &S::Sharpness, nullptr},
        {"ImageMode", &S::ImageMode, nullptr},
        {"EnableBackground", &S::EnableBackground, nullptr},
        {"BleedthroughRemoval", &S::BleedthroughRemoval, nullptr},
        {"Photographs", &S::Photographs, nullptr},
        {"Magnification", &S::Magnification, nullptr},
        {"MagnificationFixed", &S::MagnificationFixed, nullptr},
        {"MagnificationZoom", &S::MagnificationZoom, nullptr},
        {"MagnificationAuto", &S::MagnificationAuto, nullptr},
        {"EdgeErase", nullptr, &S::EdgeErase},
        {"Format", &S::Format, nullptr},
        {"Monochrome", &S::Monochrome, nullptr},
        {"Color", &S::Color, nullptr},
        {"Encode", &S::Encode, nullptr},
        {"Correction", &S::Correction, nullptr},
    }};
    return fields;
}

bool ScanSettings::operator==(const ScanSettings& other) const {
    for (const Field& f : Fields()) {
        if (f.integer ? this->*f.integer != other.*f.integer : this->*f.length != other.*f.length)
            return false;
    }
    return true;
}
