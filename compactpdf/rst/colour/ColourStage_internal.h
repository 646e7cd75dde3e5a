#pragma once

// The creation protocol shared by the colour stages whose factories check a source, may find nothing to
// do, and otherwise build an RstTransformColor stage around a transformer chosen from the source's
// attributes.

#include "compactpdf/rst/colour/RstColorAttributes.h"
#include "compactpdf/rst/colour/RstTransformColor.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <memory>

namespace colourstage {

/// What a factory's argument check found.
enum class Check { NothingToDo, Build, Refuse };

/// check(header) judges the source; a refusal (or a missing source) is reported as -2 under text and gives
/// null unless the report turned the status positive. Nothing to do answers the source itself, ended like
/// a new node. Build: makeTransformer(attributes) gives the transformer (null after its own report gives
/// null), makeStage(reader, transformer) the stage that adopts it.
template <class CheckFn, class MakeTransformer, class MakeStage>
RstRoot* create(RstRoot* source, const char* text, CheckFn check, MakeTransformer makeTransformer,
                MakeStage makeStage) {
    RstCreateGuard guard(source);
    RstRead* reader = dynamic_cast<RstRead*>(source);
    Check verdict = reader == nullptr ? Check::Refuse : check(RstHeader(reader));
    if (verdict == Check::Refuse) {
        const int32_t status = RstEnvironment::instance()->report(nullptr, INVALID_PARAM, text);
        if (status <= 0 || reader == nullptr) {
            return nullptr;
        }
        verdict = Check::Build;
    }
    if (verdict == Check::NothingToDo) {
        return rst_create_end_node(reader, guard);
    }
    std::unique_ptr<ColorTransformer> transformer(makeTransformer(RstColorAttributes(reader)));
    if (!transformer) {
        return nullptr;
    }
    RstTransformColor* stage = makeStage(reader, transformer.get());
    if (stage != nullptr) {
        transformer.release();
    }
    return rst_create_end_node(stage, guard);
}

/// Reports -50 under text and answers null: the transformer factories' refusal.
inline ColorTransformer* not_implemented(const char* text) {
    RstEnvironment::instance()->report(nullptr, NOT_IMPLEMENTED, text);
    return nullptr;
}

} // namespace colourstage
