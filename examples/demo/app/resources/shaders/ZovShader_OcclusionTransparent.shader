{"name": "ZovShader/OcclusionTransparent", "supported": true}
