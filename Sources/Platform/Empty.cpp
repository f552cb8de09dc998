// Keeps a layer buildable while its folder is still empty.
