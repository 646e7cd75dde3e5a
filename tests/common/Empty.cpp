// A module whose only content is its resource table.
