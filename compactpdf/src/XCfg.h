#pragma once
// Typed values of the parameter file: integers, doubles and byte arrays read out of
// the element tree, and the loading of the segmentation parameters.

#include "compactpdf/src/SState.h"
#include "compactpdf/src/XML.h"

/// Element of key ("_" separates levels), or null with an informational note.
XMLElement* XCfg_GetElement(XMLElement* element, const char* key);
/// Integer in the content of the child "I" of the key's element; error exit when absent.
int XCfg_GetInt(XMLElement* element, const char* key);
/// Number in the content of the child "D" of the key's element; error exit when absent.
double XCfg_GetDbl(XMLElement* element, const char* key);
/// Byte array of the key's element (attributes CfgSiz, CfgMin, CfgMax; one child per
/// value); null and *size 0 when the element is missing. Pool-0 block.
unsigned char* XCfg_GetUChAry(XMLElement* element, const char* key, int* size);
/// Loads the 27 segmentation parameters from the element "NLAY" into ctx. Result 1.
int XCfg_LoadNLayParams(SState* ctx, XMLElement* nlay);

/// Largest byte array accepted from a parameter file.
constexpr int kXCfgMaxArray = 65536;
