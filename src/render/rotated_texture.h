// The quarter-turned copy of the texture that the renderer's rotated path
// draws from.
#pragma once

// Fills all of rotated_texture: copy[j*256 + k] = texture[k*256 + (-j & 255)].
void build_rotated_texture();
