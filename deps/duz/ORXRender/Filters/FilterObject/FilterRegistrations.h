// The filters that can be created by name, in registration order: registered
// name, class, short name (the filter's GetTypeTag). The registered name is
// the class name; the Lomo look alone answers GetName with "LomofiFilter".
// The handle filters take their rows in this order when they are added.
#pragma once

// Expands to one X(registered name, class, short name) call per filter and to nothing on its own,
// so the place that uses the list defines X and gives it a meaning. The name and short name are
// string literals kept apart from the strings the classes return, so a rename has to be made in
// both places. Short names are not unique: AlphaBlendFilter and LottieFilter both carry
// "AlphaBlend", so only the registered name can serve as a key. The order is not alphabetical
// (HueliftFilter stands before ColorRestorationUnderWaterFilter) and carries meaning, so do not
// sort it. Every line but the last needs its trailing backslash.
#define ORXRENDER_FILTER_REGISTRATIONS(X)                  \
  X("AlphaBlendFilter", AlphaBlendFilter, "AlphaBlend")    \
  X("AlphaMaskBlendFilter", AlphaMaskBlendFilter, "AlphaMaskBlend") \
  X("AmaroFilter", AmaroFilter, "Amaro")                   \
  X("BeautifyLevel1Filter", BeautifyLevel1Filter, "Beautify1") \
  X("BeautifyLevel2Filter", BeautifyLevel2Filter, "Beautify2") \
  X("BeautifyLevel3Filter", BeautifyLevel3Filter, "Beautify3") \
  X("BeautifyLevel4Filter", BeautifyLevel4Filter, "Beautify4") \
  X("BeautifyLevel5Filter", BeautifyLevel5Filter, "Beautify5") \
  X("BrannanFilter", BrannanFilter, "Brannan")             \
  X("CartoonFilter", CartoonFilter, "Cartoon")             \
  X("CircleFilter", CircleFilter, "Circle")                \
  X("HueliftFilter", HueliftFilter, "Huelift")             \
  X("ColorRestorationUnderWaterFilter", ColorRestorationUnderWaterFilter, "ColorRestorationUnderWater") \
  X("CutFilter", CutFilter, "Cut")                         \
  X("EarlybirdFilter", EarlybirdFilter, "Earlybird")       \
  X("F1977Filter", F1977Filter, "1977")                    \
  X("GrayScaleFilter", GrayScaleFilter, "Gray")            \
  X("HDRProFilter", HDRProFilter, "HDRPro")                \
  X("HefeFilter", HefeFilter, "Hefe")                      \
  X("HudsonFilter", HudsonFilter, "Hudson")                \
  X("InkwellFilter", InkwellFilter, "Inkwell")             \
  X("LomoFilter", LomoFilter, "Lomofi")                    \
  X("LordKelvinFilter", LordKelvinFilter, "LordKel")       \
  X("LottieFilter", LottieFilter, "AlphaBlend")            \
  X("LutFilter", LutFilter, "Lut")                         \
  X("MissEtikateFilter", MissEtikateFilter, "MissEti")     \
  X("MotionBlurProFilter", MotionBlurProFilter, "MotionBlurPro") \
  X("NashvilleFilter", NashvilleFilter, "Nashville")       \
  X("OriginFilter", OriginFilter, "Origin")                \
  X("RiseFilter", RiseFilter, "Rise")                      \
  X("RoundedRectangleFilter", RoundedRectangleFilter, "RoundedRectangle") \
  X("SharpenFilter", SharpenFilter, "Sharpen")             \
  X("SierraFilter", SierraFilter, "Sierra")                \
  X("SketchFilter", SketchFilter, "Sketch")                \
  X("SobelEdgeFilter", SobelEdgeFilter, "SobelEdge")       \
  X("SutroFilter", SutroFilter, "Sutro")                   \
  X("ToasterFilter", ToasterFilter, "Toaster")             \
  X("Transform3DFilter", Transform3DFilter, "Transform3D") \
  X("ValenciaFilter", ValenciaFilter, "Valencia")          \
  X("WaldenFilter", WaldenFilter, "Walden")                \
  X("WatermarkFilter", WatermarkFilter, "Watermark")       \
  X("XproIIFilter", XproIIFilter, "XproII")
