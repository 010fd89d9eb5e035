// The check a device tree passes before the loader opens, copies or
// rewrites it. The device tree library trusts a tree whose header is valid:
// an unterminated reservation block, say, gives it a negative count that it
// then uses as a size.
#ifndef VORNA_UEFI_DEVICE_TREE_CHECK_H
#define VORNA_UEFI_DEVICE_TREE_CHECK_H

// 0 when the tree has a valid header, its reservation and structure blocks
// aligned as the format requires, a structure that the library's full
// check finds bounded within the tree's totalsize, and every property name
// inside the strings block (which a copy keeps, whatever the version);
// otherwise the library's negative error. Reads nothing beyond the header's totalsize, so the caller
// makes sure that many bytes are there.
int check_device_tree_structure(const void *tree);

#endif
