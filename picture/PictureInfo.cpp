// Anchor of the picture library; the kernels live in their own files.
namespace picture { int LibraryVersion() { return 1; } }
