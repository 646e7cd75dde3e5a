/*
 * Creates the bilevel writer node by running the shared JBIG writer creation with RstPushWriteT85,
 * whose create then checks that lines are 1-bit.
 */
#include "compactpdf/rst/bilevel/RstWriteJBIGT85.h"

#include "compactpdf/rst/bilevel/RstJBIGNode_internal.h"
#include "compactpdf/rst/bilevel/RstPushWriteT85.h"

RstRoot* RstWriteJBIGT85::create(RstRoot* source, OutputStorage* storage,
                                 const RstEncodeJBIGT85Option* option, bool reverseBits) {
    return rst_jbig_node::create_writer<RstPushWriteT85>(source, storage, option, reverseBits,
                                                         "RstWriteJBIGT85::create()");
}
