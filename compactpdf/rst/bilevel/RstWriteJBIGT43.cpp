/*
 * Creates the colour writer node by running the shared JBIG writer creation with RstPushWriteT43
 * as the coder and its own text for reports.
 */
#include "compactpdf/rst/bilevel/RstWriteJBIGT43.h"

#include "compactpdf/rst/bilevel/RstJBIGNode_internal.h"
#include "compactpdf/rst/bilevel/RstPushWriteT43.h"

RstRoot* RstWriteJBIGT43::create(RstRoot* source, OutputStorage* storage,
                                 const RstEncodeJBIGT43Option* option, bool reverseBits) {
    return rst_jbig_node::create_writer<RstPushWriteT43>(source, storage, option, reverseBits,
                                                         "RstWriteJBIGT43::create()");
}
