#pragma once

#include <cstdint>
#include <vector>

class RstHeader;

/// The base of every pipeline node (readers, processes, compositions, writers).
///
/// Links. add_source ties this node to a source it reads from: the source goes into this node's sources
/// and held sources, this node into the source's consumers and holders. sources/consumers are the
/// permanent graph; holders/held sources are the live holds, which end() removes one by one.
///
/// Ownership. A node is freed by the graph, never with delete by its users:
///  - The caller that holds the last node of a pipeline (normally a writer) calls release() when done. A
///    node without consumers then lets go of its sources and is destroyed; every source that so loses its
///    last holder does the same. Releasing the writer of reader -> process -> writer destroys the writer,
///    then the process, then the reader.
///  - A source with several consumers (a fan-out) lives until its last holder lets go.
///  - A node factory takes ownership of its input nodes: on success they are held by the new node; on
///    failure they are left marked "creation failed" and the caller, who still owns them, releases them,
///    which also frees whatever had been linked to them (see RstCreateGuard).
///  - Releasing a node that has consumers ends those consumers (and what hangs off them) and the node
///    itself goes when its last holder lets go.
///  - While counted (rst_change_reference mode 1, as done by RstCreateGuard) a node is not destroyed by
///    losing its holders or by release(); it dies when the count returns to 0 after it was let go.
///  - A node that is done with one of its sources early (a buffering fan-out that holds the whole page)
///    lets go of it with source->end(this); the source may be destroyed by that call, and the node's
///    sources() no longer lists a destroyed node.
///
/// Teardown never throws: end(), release() and the destructors run inside an RstTeardownScope, so a
/// failure a subclass destructor reports is recorded and logged but not raised. Subclass destructors must
/// not throw. A node destroyed during an end pass is not touched again by that pass.
class RstRoot {
public:
    /// Ownership states (the state field).
    enum State : int32_t {
        STATE_LINKED = 0,        ///< life governed by holders
        STATE_COUNTED = 1,       ///< retained; the count decides
        STATE_LET_GO = 2,        ///< its holder or owner let go while it was counted; dies at count 0
        STATE_CREATE_FAILED = 3, ///< the factory that retained it failed; end works as when linked
    };

    /// Modes of rst_change_reference.
    enum ReferenceMode : int32_t {
        REF_RELEASE = 0,       ///< release a retain
        REF_RETAIN = 1,        ///< retain
        REF_LET_GO = 2,        ///< let go while counted
        REF_CREATE_FAILED = 3, ///< the creation that retained the node failed
    };

    RstRoot();
    /// Links source (ignored when null) as the first source.
    explicit RstRoot(RstRoot* source);

    RstRoot(const RstRoot&) = delete;
    RstRoot& operator=(const RstRoot&) = delete;

    /// Fills out with this node's output description.
    virtual void header(RstHeader& out) = 0;

    /// by lets go of this node: by is one of its consumers, the node itself (its owner's release), or one
    /// of its sources ending it. What follows depends on the state; see the class comment. May destroy
    /// this node and others. Never throws.
    virtual void end(RstRoot* by) noexcept;

    /// The owner lets go of the node it holds: end(this).
    virtual void release() noexcept { end(this); }

    /// Splices the node out of the permanent graph (its sources get its consumers, its consumers its
    /// sources) and drops every hold that still names it.
    virtual ~RstRoot();

    /// One-time preparation before the first read; the default answers true.
    virtual bool initiate() { return true; }

    /// Runs initiate() once: answers true without calling it when it has run before (whatever it answered
    /// then).
    bool initiate_once();

    /// Links node as a further source of this node (ignored when null).
    void add_source(RstRoot* node);

    /// Lets go of every held source, from the last to the first.
    void end_sources() noexcept;

    static bool list_contains(const std::vector<RstRoot*>& list, const RstRoot* node);

    bool initiated() const { return m_initiated; }
    int32_t count() const { return m_count; }
    int32_t state() const { return m_state; }
    const std::vector<RstRoot*>& sources() const { return m_sources; }
    /// Counts the changes of sources(): a value seen before means the same list.
    uint32_t source_changes() const { return m_sourceChanges; }
    const std::vector<RstRoot*>& consumers() const { return m_consumers; }
    const std::vector<RstRoot*>& holders() const { return m_holders; }
    const std::vector<RstRoot*>& held_sources() const { return m_heldSources; }

private:
    friend void rst_change_reference(RstRoot* node, int32_t mode) noexcept;
    friend class RstEndPass;

    void holder_lost() noexcept;
    void end_consumers() noexcept;
    void die() noexcept;
    void destroy_now() noexcept;

    bool m_initiated = false;
    int32_t m_count = 0;
    int32_t m_state = STATE_LINKED;
    std::vector<RstRoot*> m_sources;
    uint32_t m_sourceChanges = 0;
    std::vector<RstRoot*> m_consumers;
    std::vector<RstRoot*> m_holders;
    std::vector<RstRoot*> m_heldSources;
    // End passes running over this node; a node that must die during a pass dies when the pass is over.
    int32_t m_passDepth = 0;
    bool m_dying = false;
};

/// rst_initiate(node): RstRoot::initiate_once on node; false for null.
bool rst_initiate(RstRoot* node);

/// Changes node's count and state by mode (RstRoot::ReferenceMode); nothing for null.
///   state linked:    retain -> count + 1, counted.
///   state counted:   release -> count - 1, linked at 0; retain -> count + 1; let go -> let go;
///                    create failed -> create failed.
///   state let go:    release -> count - 1, at 0 the node dies (when a consumer still holds it, it goes
///                    back to linked and dies with its last holder); create failed -> create failed.
///   state create failed: nothing.
void rst_change_reference(RstRoot* node, int32_t mode) noexcept;
